#include "parser.h"

#include <array>

#include "lexer.h"

namespace hostrun {
namespace {

using ast::BinaryOp;
using ast::Block;
using ast::Expr;
using ast::ExprKind;
using ast::ExprPtr;
using ast::Stmt;
using ast::StmtKind;
using ast::StmtPtr;

constexpr std::array<std::string_view, 29> kKeywords = {
    "And",  "As",  "Call", "Catch", "Dim",  "Else", "ElseIf", "End",  "Exit", "False",
    "For",  "If",  "Is",   "IsA",   "Mod",  "New",  "Next",   "Nil",  "Not",  "Or",
    "Print", "Step", "Then", "To",  "True", "Try",  "Var",    "Wend", "While"};

bool IsKeyword(std::string_view name) {
  for (std::string_view k : kKeywords) {
    if (SameName(k, name)) return true;
  }
  return false;
}

std::string Describe(const Token &t) {
  switch (t.kind) {
    case TokenKind::Name: return "'" + t.text + "'";
    case TokenKind::Integer: return "a number";
    case TokenKind::String: return "a string";
    case TokenKind::Symbol: return "'" + t.text + "'";
    case TokenKind::LineEnd: return "the end of the line";
    case TokenKind::End: return "the end of the program";
  }
  return "?";
}

// Errors are reported once, at the first one; every parsing function returns
// null or false after it, and callers return at once.
class Parser {
 public:
  Parser(std::vector<Token> tokens, Diagnostic *error) : tokens_(std::move(tokens)), error_(error) {}

  std::optional<ast::Program> Run() {
    ast::Program program;
    if (!ParseBlock(&program.body, {})) return std::nullopt;
    return program;
  }

 private:
  const Token &Peek(size_t ahead = 0) const {
    size_t i = std::min(pos_ + ahead, tokens_.size() - 1);
    return tokens_[i];
  }
  const Token &Take() {
    const Token &t = tokens_[pos_];
    if (pos_ + 1 < tokens_.size()) ++pos_;
    return t;
  }

  bool IsWord(const Token &t, std::string_view word) const {
    return t.kind == TokenKind::Name && SameName(t.text, word);
  }
  bool IsSymbol(const Token &t, std::string_view symbol) const {
    return t.kind == TokenKind::Symbol && t.text == symbol;
  }
  bool AcceptWord(std::string_view word) {
    if (!IsWord(Peek(), word)) return false;
    Take();
    return true;
  }
  bool AcceptSymbol(std::string_view symbol) {
    if (!IsSymbol(Peek(), symbol)) return false;
    Take();
    return true;
  }
  bool AtStatementEnd() const {
    return Peek().kind == TokenKind::LineEnd || Peek().kind == TokenKind::End;
  }

  bool Fail(const Token &at, std::string message) {
    if (!failed_) *error_ = {at.where, std::move(message)};
    failed_ = true;
    return false;
  }
  bool Expected(std::string_view what) { return Fail(Peek(), "expected " + std::string(what) + " but found " + Describe(Peek())); }

  bool ExpectWord(std::string_view word) {
    if (AcceptWord(word)) return true;
    return Expected(std::string(word));
  }
  bool ExpectSymbol(std::string_view symbol) {
    if (AcceptSymbol(symbol)) return true;
    return Expected("'" + std::string(symbol) + "'");
  }
  bool ExpectStatementEnd() {
    if (Peek().kind == TokenKind::LineEnd) {
      Take();
      return true;
    }
    if (Peek().kind == TokenKind::End) return true;
    return Expected("the end of the statement");
  }

  bool ExpectName(std::string *name, Location *where) {
    const Token &t = Peek();
    if (t.kind != TokenKind::Name || IsKeyword(t.text)) return Expected("a name");
    *name = t.text;
    *where = t.where;
    Take();
    return true;
  }

  bool ParseType(ast::TypeRef *type) { return ExpectName(&type->name, &type->where); }

  // The words that end or divide a statement of several lines.
  bool IsCloser(const Token &t) const {
    for (std::string_view word : {"End", "Else", "ElseIf", "Wend", "Next", "Catch"}) {
      if (IsWord(t, word)) return true;
    }
    return false;
  }

  // Statements up to a line that starts with one of the closing words (End,
  // Else, Next, ...), which is left for the caller.
  bool ParseBlock(Block *block, std::initializer_list<std::string_view> closers) {
    while (true) {
      while (Peek().kind == TokenKind::LineEnd) Take();
      if (Peek().kind == TokenKind::End) return true;
      for (std::string_view closer : closers) {
        if (IsWord(Peek(), closer)) return true;
      }
      StmtPtr stmt = ParseStatement(true);
      if (!stmt) return false;
      block->push_back(std::move(stmt));
    }
  }

  StmtPtr NewStmt(StmtKind kind, Location where) {
    auto stmt = std::make_unique<Stmt>();
    stmt->kind = kind;
    stmt->where = where;
    return stmt;
  }

  // A statement; with ownLine it also takes the end of its line.
  StmtPtr ParseStatement(bool ownLine) {
    const Token &first = Peek();
    StmtPtr stmt;
    if (IsWord(first, "Dim") || IsWord(first, "Var")) {
      stmt = ParseDim();
    } else if (IsWord(first, "If")) {
      return ParseIf(ownLine);
    } else if (IsWord(first, "While")) {
      stmt = ParseWhile();
    } else if (IsWord(first, "For")) {
      stmt = ParseFor();
    } else if (IsWord(first, "Try")) {
      stmt = ParseTry();
    } else if (IsWord(first, "Exit")) {
      stmt = ParseExit();
    } else if (IsWord(first, "Print")) {
      stmt = ParsePrint();
    } else if (IsCloser(first)) {
      Fail(first, Describe(first) + " without a matching statement");
      return nullptr;
    } else if (first.kind == TokenKind::Name && IsKeyword(first.text) && !IsWord(first, "Call") &&
               !IsWord(first, "New")) {
      Fail(first, "unexpected " + Describe(first));
      return nullptr;
    } else {
      stmt = ParseSimple();
    }
    if (!stmt) return nullptr;
    if (ownLine && !ExpectStatementEnd()) return nullptr;
    return stmt;
  }

  StmtPtr ParseDim() {
    StmtPtr stmt = NewStmt(StmtKind::Dim, Take().where);
    do {
      std::vector<ast::Declaration> group;
      do {
        ast::Declaration d;
        if (!ExpectName(&d.name, &d.where)) return nullptr;
        group.push_back(std::move(d));
      } while (AcceptSymbol(","));
      if (!ExpectWord("As")) return nullptr;
      const Token &newWord = Peek();
      bool isNew = AcceptWord("New");
      ast::TypeRef type;
      if (!ParseType(&type)) return nullptr;
      ExprPtr init;
      if (isNew) {
        init = NewExpr(ExprKind::New, newWord.where);
        init->type = type;
        if (AcceptSymbol("(") && !ParseArguments(&init->args)) return nullptr;
      } else if (AcceptSymbol("=")) {
        init = ParseExpression();
        if (!init) return nullptr;
      }
      if (init && group.size() > 1) {
        Fail(newWord, "an initial value needs a Dim of one name");
        return nullptr;
      }
      for (ast::Declaration &d : group) {
        d.type = type;
        d.init = std::move(init);
        stmt->declarations.push_back(std::move(d));
      }
    } while (AcceptSymbol(","));
    return stmt;
  }

  // If c Then, on lines of its own up to End If, or on one line:
  // If c Then statement [Else statement].
  StmtPtr ParseIf(bool ownLine) {
    StmtPtr stmt = NewStmt(StmtKind::If, Take().where);
    ast::Branch branch;
    branch.condition = ParseExpression();
    if (!branch.condition || !ExpectWord("Then")) return nullptr;
    if (!AtStatementEnd()) {
      StmtPtr then = ParseStatement(false);
      if (!then) return nullptr;
      branch.body.push_back(std::move(then));
      stmt->branches.push_back(std::move(branch));
      if (AcceptWord("Else")) {
        ast::Branch otherwise;
        StmtPtr alt = ParseStatement(false);
        if (!alt) return nullptr;
        otherwise.body.push_back(std::move(alt));
        stmt->branches.push_back(std::move(otherwise));
      }
      if (ownLine && !ExpectStatementEnd()) return nullptr;
      return stmt;
    }
    if (!ExpectStatementEnd()) return nullptr;
    while (true) {
      if (!ParseBlock(&branch.body, {"ElseIf", "Else", "End"})) return nullptr;
      stmt->branches.push_back(std::move(branch));
      branch = {};
      if (AcceptWord("ElseIf")) {
        branch.condition = ParseExpression();
        if (!branch.condition || !ExpectWord("Then") || !ExpectStatementEnd()) return nullptr;
      } else if (AcceptWord("Else")) {
        if (!ExpectStatementEnd()) return nullptr;
        if (!ParseBlock(&branch.body, {"End"})) return nullptr;
        stmt->branches.push_back(std::move(branch));
        break;
      } else {
        break;
      }
    }
    if (!ExpectWord("End") || !ExpectWord("If")) return nullptr;
    if (ownLine && !ExpectStatementEnd()) return nullptr;
    return stmt;
  }

  StmtPtr ParseWhile() {
    StmtPtr stmt = NewStmt(StmtKind::While, Take().where);
    stmt->value = ParseExpression();
    if (!stmt->value || !ExpectStatementEnd()) return nullptr;
    if (!ParseBlock(&stmt->body, {"Wend"}) || !ExpectWord("Wend")) return nullptr;
    return stmt;
  }

  StmtPtr ParseFor() {
    StmtPtr stmt = NewStmt(StmtKind::For, Take().where);
    stmt->target = NewExpr(ExprKind::Name, Peek().where);
    Location where;
    if (!ExpectName(&stmt->target->text, &where)) return nullptr;
    if (AcceptWord("As")) {
      ast::TypeRef type;
      if (!ParseType(&type)) return nullptr;
      stmt->counterType = type;
    }
    if (!ExpectSymbol("=")) return nullptr;
    stmt->value = ParseExpression();
    if (!stmt->value || !ExpectWord("To")) return nullptr;
    stmt->limit = ParseExpression();
    if (!stmt->limit) return nullptr;
    if (AcceptWord("Step")) {
      stmt->step = ParseExpression();
      if (!stmt->step) return nullptr;
    }
    if (!ExpectStatementEnd()) return nullptr;
    if (!ParseBlock(&stmt->body, {"Next"}) || !ExpectWord("Next")) return nullptr;
    if (Peek().kind == TokenKind::Name && !IsKeyword(Peek().text)) {
      const Token &name = Take();
      if (!SameName(name.text, stmt->target->text)) {
        Fail(name, "Next names '" + name.text + "' but the loop counts '" + stmt->target->text + "'");
        return nullptr;
      }
    }
    return stmt;
  }

  StmtPtr ParseTry() {
    StmtPtr stmt = NewStmt(StmtKind::Try, Take().where);
    if (!ExpectStatementEnd()) return nullptr;
    if (!ParseBlock(&stmt->body, {"Catch", "End"})) return nullptr;
    while (IsWord(Peek(), "Catch")) {
      ast::CatchClause clause;
      clause.where = Take().where;
      if (!AtStatementEnd()) {
        if (!ExpectName(&clause.name, &clause.where)) return nullptr;
        if (AcceptWord("As")) {
          ast::TypeRef type;
          if (!ParseType(&type)) return nullptr;
          clause.type = type;
        }
      }
      if (!ExpectStatementEnd()) return nullptr;
      if (!ParseBlock(&clause.body, {"Catch", "End"})) return nullptr;
      stmt->catches.push_back(std::move(clause));
    }
    if (stmt->catches.empty()) {
      Expected("Catch");
      return nullptr;
    }
    if (!ExpectWord("End") || !ExpectWord("Try")) return nullptr;
    return stmt;
  }

  StmtPtr ParseExit() {
    StmtPtr stmt = NewStmt(StmtKind::Exit, Take().where);
    if (AcceptWord("While")) {
      stmt->loop = ast::LoopKind::While;
    } else if (AcceptWord("For")) {
      stmt->loop = ast::LoopKind::For;
    } else {
      Expected("While or For after Exit");
      return nullptr;
    }
    return stmt;
  }

  StmtPtr ParsePrint() {
    StmtPtr stmt = NewStmt(StmtKind::Print, Take().where);
    if (AtStatementEnd() || IsWord(Peek(), "Else")) return stmt;
    do {
      ExprPtr item = ParseExpression();
      if (!item) return nullptr;
      stmt->items.push_back(std::move(item));
    } while (AcceptSymbol(","));
    return stmt;
  }

  // Whether a token can begin an argument of a call written without
  // parentheses ("s.Write ""abc""").
  bool StartsArgument(const Token &t) const {
    switch (t.kind) {
      case TokenKind::Integer:
      case TokenKind::String:
        return true;
      case TokenKind::Name:
        return !IsKeyword(t.text) || IsWord(t, "True") || IsWord(t, "False") || IsWord(t, "Nil") ||
               IsWord(t, "Not") || IsWord(t, "New");
      case TokenKind::Symbol:
        return t.text == "(" || t.text == "-";
      default:
        return false;
    }
  }

  // An assignment, or a call: target = value, x.Method, x.Method args,
  // x.Method(args), optionally after the word Call.
  StmtPtr ParseSimple() {
    Location where = Peek().where;
    bool called = AcceptWord("Call");
    ExprPtr left = ParsePostfix();
    if (!left) return nullptr;
    if (!called && IsSymbol(Peek(), "=")) {
      Take();
      StmtPtr stmt = NewStmt(StmtKind::Assign, where);
      stmt->target = std::move(left);
      stmt->value = ParseExpression();
      if (!stmt->value) return nullptr;
      return stmt;
    }
    if (left->kind != ExprKind::Call && StartsArgument(Peek())) {
      ExprPtr call = NewExpr(ExprKind::Call, left->where);
      call->operand = std::move(left);
      do {
        ExprPtr arg = ParseExpression();
        if (!arg) return nullptr;
        call->args.push_back(std::move(arg));
      } while (AcceptSymbol(","));
      left = std::move(call);
    }
    if (left->kind != ExprKind::Call && left->kind != ExprKind::Member && left->kind != ExprKind::Name) {
      Fail(Peek(), "expected a call or an assignment");
      return nullptr;
    }
    StmtPtr stmt = NewStmt(StmtKind::Call, where);
    stmt->value = std::move(left);
    return stmt;
  }

  ExprPtr NewExpr(ExprKind kind, Location where) {
    auto e = std::make_unique<Expr>();
    e->kind = kind;
    e->where = where;
    return e;
  }

  ExprPtr Binary(BinaryOp op, Location where, ExprPtr left, ExprPtr right) {
    ExprPtr e = NewExpr(ExprKind::Binary, where);
    e->binary = op;
    e->operand = std::move(left);
    e->right = std::move(right);
    return e;
  }

  ExprPtr ParseExpression() { return ParseOr(); }

  ExprPtr ParseOr() {
    ExprPtr left = ParseAnd();
    while (left && IsWord(Peek(), "Or")) {
      Location where = Take().where;
      ExprPtr right = ParseAnd();
      if (!right) return nullptr;
      left = Binary(BinaryOp::Or, where, std::move(left), std::move(right));
    }
    return left;
  }

  ExprPtr ParseAnd() {
    ExprPtr left = ParseComparison();
    while (left && IsWord(Peek(), "And")) {
      Location where = Take().where;
      ExprPtr right = ParseComparison();
      if (!right) return nullptr;
      left = Binary(BinaryOp::And, where, std::move(left), std::move(right));
    }
    return left;
  }

  std::optional<BinaryOp> ComparisonOp(const Token &t) const {
    static const std::pair<std::string_view, BinaryOp> kOps[] = {
        {"=", BinaryOp::Equal},   {"<>", BinaryOp::NotEqual},    {"<", BinaryOp::Less},
        {">", BinaryOp::Greater}, {"<=", BinaryOp::LessEqual}, {">=", BinaryOp::GreaterEqual}};
    for (const auto &[symbol, op] : kOps) {
      if (IsSymbol(t, symbol)) return op;
    }
    if (IsWord(t, "Is")) return BinaryOp::Is;
    return std::nullopt;
  }

  ExprPtr ParseComparison() {
    ExprPtr left = ParseAdditive();
    while (left) {
      std::optional<BinaryOp> op = ComparisonOp(Peek());
      if (!op) break;
      Location where = Take().where;
      ExprPtr right = ParseAdditive();
      if (!right) return nullptr;
      left = Binary(*op, where, std::move(left), std::move(right));
    }
    return left;
  }

  ExprPtr ParseAdditive() {
    ExprPtr left = ParseMultiplicative();
    while (left) {
      BinaryOp op;
      if (IsSymbol(Peek(), "+")) {
        op = BinaryOp::Add;
      } else if (IsSymbol(Peek(), "-")) {
        op = BinaryOp::Subtract;
      } else if (IsSymbol(Peek(), "&")) {
        op = BinaryOp::Join;
      } else {
        break;
      }
      Location where = Take().where;
      ExprPtr right = ParseMultiplicative();
      if (!right) return nullptr;
      left = Binary(op, where, std::move(left), std::move(right));
    }
    return left;
  }

  ExprPtr ParseMultiplicative() {
    ExprPtr left = ParseUnary();
    while (left) {
      BinaryOp op;
      if (IsSymbol(Peek(), "*")) {
        op = BinaryOp::Multiply;
      } else if (IsSymbol(Peek(), "/")) {
        op = BinaryOp::Divide;
      } else if (IsSymbol(Peek(), "\\")) {
        op = BinaryOp::IntegerDivide;
      } else if (IsWord(Peek(), "Mod")) {
        op = BinaryOp::Modulo;
      } else {
        break;
      }
      Location where = Take().where;
      ExprPtr right = ParseUnary();
      if (!right) return nullptr;
      left = Binary(op, where, std::move(left), std::move(right));
    }
    return left;
  }

  ExprPtr ParseUnary() {
    if (IsSymbol(Peek(), "-") || IsWord(Peek(), "Not")) {
      ast::UnaryOp op = IsWord(Peek(), "Not") ? ast::UnaryOp::Not : ast::UnaryOp::Negate;
      ExprPtr e = NewExpr(ExprKind::Unary, Take().where);
      e->unary = op;
      e->operand = ParseUnary();
      if (!e->operand) return nullptr;
      return e;
    }
    ExprPtr object = ParsePostfix();
    if (object && IsWord(Peek(), "IsA")) {
      ExprPtr e = NewExpr(ExprKind::IsA, Take().where);
      e->operand = std::move(object);
      if (!ParseType(&e->type)) return nullptr;
      return e;
    }
    return object;
  }

  bool ParseArguments(std::vector<ExprPtr> *args) {
    if (AcceptSymbol(")")) return true;
    do {
      ExprPtr arg = ParseExpression();
      if (!arg) return false;
      args->push_back(std::move(arg));
    } while (AcceptSymbol(","));
    return ExpectSymbol(")");
  }

  ExprPtr ParsePostfix() {
    ExprPtr e = ParsePrimary();
    while (e) {
      if (IsSymbol(Peek(), ".")) {
        Take();
        ExprPtr member = NewExpr(ExprKind::Member, Peek().where);
        // After a dot, member names may be words the language reserves
        // elsewhere; only a name token is needed.
        if (Peek().kind != TokenKind::Name) {
          Expected("a member name after '.'");
          return nullptr;
        }
        member->text = Take().text;
        member->operand = std::move(e);
        e = std::move(member);
      } else if (IsSymbol(Peek(), "(")) {
        ExprPtr call = NewExpr(ExprKind::Call, Take().where);
        call->operand = std::move(e);
        if (!ParseArguments(&call->args)) return nullptr;
        e = std::move(call);
      } else {
        break;
      }
    }
    return e;
  }

  ExprPtr ParsePrimary() {
    const Token &t = Peek();
    switch (t.kind) {
      case TokenKind::Integer: {
        ExprPtr e = NewExpr(ExprKind::Integer, t.where);
        e->number = Take().number;
        return e;
      }
      case TokenKind::String: {
        ExprPtr e = NewExpr(ExprKind::String, t.where);
        e->text = Take().text;
        return e;
      }
      case TokenKind::Symbol:
        if (t.text == "(") {
          Take();
          ExprPtr inner = ParseExpression();
          if (!inner || !ExpectSymbol(")")) return nullptr;
          return inner;
        }
        break;
      case TokenKind::Name: {
        if (IsWord(t, "True") || IsWord(t, "False")) {
          ExprPtr e = NewExpr(ExprKind::Boolean, t.where);
          e->number = IsWord(t, "True") ? 1 : 0;
          Take();
          return e;
        }
        if (IsWord(t, "Nil")) return NewExpr(ExprKind::Nil, Take().where);
        if (IsWord(t, "New")) {
          ExprPtr e = NewExpr(ExprKind::New, Take().where);
          if (!ParseType(&e->type)) return nullptr;
          if (AcceptSymbol("(") && !ParseArguments(&e->args)) return nullptr;
          return e;
        }
        if (IsKeyword(t.text)) break;
        ExprPtr e = NewExpr(ExprKind::Name, t.where);
        e->text = Take().text;
        return e;
      }
      default:
        break;
    }
    Expected("an expression");
    return nullptr;
  }

  std::vector<Token> tokens_;
  size_t pos_ = 0;
  Diagnostic *error_;
  bool failed_ = false;
};

}  // namespace

std::optional<ast::Program> Parse(std::string_view source, Diagnostic *error) {
  std::optional<std::vector<Token>> tokens = Tokenize(source, error);
  if (!tokens) return std::nullopt;
  return Parser(std::move(*tokens), error).Run();
}

}  // namespace hostrun
