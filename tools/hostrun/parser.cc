/*
 * Reads a program's tokens once, from first to last, and builds its syntax tree by recursive
 * descent. Blocks call the statement methods, these call the expression methods, and expressions
 * are put together by precedence climbing. A method that fails reports through Fail and returns
 * null or false up to ParseBlock, which skips the rest of the statement and goes on. The methods
 * share the position in the tokens, two depth counters and the flags for a reported or fatal
 * error. Routines go to the program's own list, other statements to the block being read.
 */
#include "parser.h"

#include <algorithm>
#include <optional>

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

// The binary operators by token, with how tightly each binds: the higher
// level takes its operands first. All associate to the left.
struct BinaryRule {
  // ParseBinary looks a rule up by its token, takes op into the tree and compares level with the
  // level it was called for.
  Tok token;
  BinaryOp op;
  int level;
};
// Has a name because ParseUnary also counts from it: it reads its operand at one level below, so
// that only ^ gets in.
constexpr int kPowerLevel = 7;
// The levels are relative, but 4 is also written out in ParseSelect, where it marks the
// comparisons. Renumbering the table means changing that test too.
constexpr BinaryRule kBinaryRules[] = {
    {Tok::Caret, BinaryOp::Power, kPowerLevel},
    {Tok::Star, BinaryOp::Multiply, 6},
    {Tok::Slash, BinaryOp::Divide, 6},
    {Tok::Backslash, BinaryOp::IntegerDivide, 6},
    {Tok::Mod, BinaryOp::Modulo, 6},
    {Tok::Plus, BinaryOp::Add, 5},
    {Tok::Minus, BinaryOp::Subtract, 5},
    {Tok::Ampersand, BinaryOp::Join, 5},
    {Tok::Equal, BinaryOp::Equal, 4},
    {Tok::NotEqual, BinaryOp::NotEqual, 4},
    {Tok::Less, BinaryOp::Less, 4},
    {Tok::Greater, BinaryOp::Greater, 4},
    {Tok::LessEqual, BinaryOp::LessEqual, 4},
    {Tok::GreaterEqual, BinaryOp::GreaterEqual, 4},
    {Tok::Is, BinaryOp::Is, 4},
    {Tok::And, BinaryOp::And, 3},
    {Tok::Or, BinaryOp::Or, 2},
    {Tok::Xor, BinaryOp::Xor, 2},
};

// Null for a token that is no binary operator, such as Then, To or a line end; this is what ends
// an expression without the expression knowing what surrounds it.
const BinaryRule *BinaryRuleOf(Tok t) {
  for (const BinaryRule &rule : kBinaryRules) {
    if (rule.token == t) return &rule;
  }
  return nullptr;
}

// The words that end or divide a statement of several lines.
bool IsCloser(Tok t) {
  // ParseBlock stops at these words without taking them. A new statement of several lines needs
  // its closing or dividing words here, or its body would run on and report them as bad
  // statements.
  switch (t) {
    case Tok::End:
    case Tok::Else:
    case Tok::ElseIf:
    case Tok::Wend:
    case Tok::Next:
    case Tok::Catch:
    case Tok::Finally:
    case Tok::Loop:
    case Tok::Case: return true;
    default: return false;
  }
}

// Counts a level of nesting for as long as it lives.
class Nesting {
 public:
  // The destructor takes the level back on every way out, early returns included. Copying is
  // deleted because a second destructor would count the same level down twice.
  explicit Nesting(int *depth) : depth_(depth) { ++*depth_; }
  ~Nesting() { --*depth_; }
  Nesting(const Nesting &) = delete;
  Nesting &operator=(const Nesting &) = delete;

 private:
  int *depth_;
};

// Errors are reported one per statement, and reading goes on after it; a
// program nested too deep stops the whole parse, through the fatal_ flag
// every loop checks.
class Parser {
 public:
  // The tokens must not be empty and must end with EndOfProgram, as Tokenize leaves them: Peek
  // counts back from the size, and the loops stop at that last token.
  Parser(std::vector<Token> tokens, Diagnostics *errors) : tokens_(std::move(tokens)), errors_(errors) {}

  ast::Program Run() {
    ast::Program program;
    // ParseRoutine adds to the program through this pointer, which is good only while Run is
    // working.
    program_ = &program;
    while (!Stopped()) {
      // Comes back at the end of the program, at a closing word or after a fatal error. At the top
      // level no statement waits for the closing word, so it is an error here.
      ParseBlock(&program.body);
      if (Stopped() || At(Tok::EndOfProgram)) break;
      // A closing word no statement opened.
      Fail(Peek(), Describe(Peek()) + " without a matching statement");
      // Takes the stray word's line. Otherwise ParseBlock would stop at the same word again and
      // the loop would never end.
      SkipStatement();
    }
    return program;
  }

 private:
  // Looking past the end gives the last token, EndOfProgram, so callers may look ahead without
  // checking how many tokens are left.
  const Token &Peek(size_t ahead = 0) const { return tokens_[std::min(pos_ + ahead, tokens_.size() - 1)]; }
  const Token &Take() {
    const Token &t = tokens_[pos_];
    // The last token is never passed: taking EndOfProgram returns it and stays there. The
    // reference returned remains good after further calls, since tokens_ does not change while
    // parsing.
    if (pos_ + 1 < tokens_.size()) ++pos_;
    return t;
  }
  bool At(Tok kind, size_t ahead = 0) const { return Peek(ahead).kind == kind; }
  // Takes the token only when it is of this kind; otherwise nothing moves, so alternatives can be
  // tried one after another.
  bool Accept(Tok kind) {
    if (!At(kind)) return false;
    Take();
    return true;
  }
  // EndOfProgram counts as well, so the last line of a program needs no line end.
  bool AtStatementEnd() const { return At(Tok::LineEnd) || At(Tok::Colon) || At(Tok::EndOfProgram); }
  bool Stopped() const { return fatal_; }

  // How a message shows the token found: 'x', 'Then', '=', a number.
  static std::string Describe(const Token &t) {
    switch (t.kind) {
      case Tok::Integer:
      case Tok::Real:
      case Tok::String:
      case Tok::LineEnd:
      // These are named by kind, as "a name" would be, so that a long string literal or a line
      // break does not end up inside a message.
      case Tok::EndOfProgram: return Spelling(t.kind);
      default: return "'" + t.text + "'";
    }
  }

  bool Fail(const Token &at, std::string message) { return Fail(at.where, std::move(message)); }
  bool Fail(Location where, std::string message) {
    // Only the first error of a statement is kept, as later ones tend to follow from it.
    // ParseBlock clears the flag for each new statement, and the methods that read bodies clear it
    // before they look at the words after a body.
    if (!failedStatement_) errors_->Add(where, std::move(message));
    failedStatement_ = true;
    // Returns false so that a caller can report and give up in one return statement.
    return false;
  }
  bool Fatal(const Token &at, std::string message) {
    Fail(at, std::move(message));
    // Set even when Fail kept silent because the statement already had an error: the parse must
    // stop in either case.
    fatal_ = true;
    return false;
  }
  bool Expected(std::string_view what) {
    return Fail(Peek(), "expected " + std::string(what) + " but found " + Describe(Peek()));
  }
  // When the token is there it is taken; when not, the error is reported and the position stays,
  // which lets SkipStatement start from the token that did not fit.
  bool Expect(Tok kind) { return Accept(kind) || Expected(Spelling(kind)); }
  bool ExpectStatementEnd() {
    // The end of the program is accepted but not taken, so that the blocks around this statement
    // see it too.
    if (Accept(Tok::LineEnd) || Accept(Tok::Colon) || At(Tok::EndOfProgram)) return true;
    return Expected("the end of the statement");
  }
  // Past the rest of a statement that failed, to go on with the next.
  void SkipStatement() {
    while (!AtStatementEnd()) Take();
    // Takes the separator as well. Each call thus moves on by at least one token until the program
    // ends, which keeps ParseBlock from retrying the same place forever.
    if (!At(Tok::EndOfProgram)) Take();
  }

  bool ExpectName(std::string *name, Location *where) {
    if (!At(Tok::Name)) return Expected("a name");
    *where = Peek().where;
    *name = Take().text;
    return true;
  }

  bool ParseType(ast::TypeRef *type) { return ExpectName(&type->name, &type->where); }

  // The closing words of a statement of several lines, "End If" or "Wend";
  // when they are not there, the message names the line that opened it.
  bool ExpectClose(Tok first, std::optional<Tok> second, std::string_view opener, Location opened) {
    // Both words are checked before either is taken. With End Sub where End If is wanted, the
    // position stays on End and the message can show both words.
    if (At(first) && (!second || Peek(1).kind == *second)) {
      Take();
      if (second) Take();
      return true;
    }
    std::string wanted = Spelling(first) + (second ? " " + Spelling(*second) : "");
    std::string found = Describe(Peek());
    // End alone would tell the reader little, so the keyword after it is shown too: 'End Sub'
    // rather than 'End'.
    if (At(Tok::End) && IsKeyword(Peek(1).kind)) found = "'" + Peek().text + " " + Peek(1).text + "'";
    return Fail(Peek(), "expected " + wanted + " to close the " + std::string(opener) + " of line " +
                            std::to_string(opened.line) + ", but found " + found);
  }

  // Statements up to the end of the program or a line that starts with a
  // closing word (End, Else, Next, ...), which is left for the caller. A
  // statement with an error is reported and skipped.
  void ParseBlock(Block *block) {
    while (!Stopped()) {
      while (Accept(Tok::LineEnd) || Accept(Tok::Colon)) {
      }
      // This test comes before the flag is cleared. A closing word right after a failed statement,
      // such as the End If of an If whose first line was wrong, therefore gives no second message
      // in Run.
      if (At(Tok::EndOfProgram) || IsCloser(Peek().kind)) break;
      failedStatement_ = false;
      // Routines are read here and not in ParseStatement because they give no statement for the
      // block. It also means that statementDepth_ is still 0 for one at the top level, which
      // ParseRoutine relies on.
      if (At(Tok::Sub) || At(Tok::Function)) {
        if (!ParseRoutine() && !Stopped()) SkipStatement();
        continue;
      }
      StmtPtr stmt = ParseStatement(true);
      if (stmt) {
        // A failed statement is left out of the block, but the block itself goes on; an error
        // inside a loop's body does not make the loop fail.
        block->statements.push_back(std::move(stmt));
      } else if (!Stopped()) {
        SkipStatement();
      }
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
    Nesting nesting(&statementDepth_);
    // Every statement within a statement is a recursive call, so this limit is what keeps a deeply
    // nested program from using up the stack. The error is fatal because going on would only meet
    // the same depth again.
    if (statementDepth_ > kMaxStatementDepth) {
      Fatal(Peek(), "statements are nested more than " + std::to_string(kMaxStatementDepth) + " deep");
      return nullptr;
    }
    const Token &first = Peek();
    StmtPtr stmt;
    switch (first.kind) {
      case Tok::Dim:
      case Tok::Var: stmt = ParseDim(); break;
      case Tok::Const: stmt = ParseConst(); break;
      // Returns directly, past the check of the line end below, because the one-line form of If
      // deals with the end itself and needs to know whether the line is its own.
      case Tok::If: return ParseIf(ownLine);
      case Tok::While: stmt = ParseWhile(); break;
      case Tok::Do: stmt = ParseDo(); break;
      // Each is a separate token after For, so one token of lookahead tells the two loops apart.
      case Tok::For: stmt = At(Tok::Each, 1) ? ParseForEach() : ParseFor(); break;
      case Tok::Select: stmt = ParseSelect(); break;
      case Tok::Try: stmt = ParseTry(); break;
      case Tok::Exit:
      case Tok::Continue: stmt = ParseExit(); break;
      case Tok::Print: stmt = ParsePrint(); break;
      case Tok::Raise:
      case Tok::Return: stmt = ParseWithValue(first.kind == Tok::Raise ? StmtKind::Raise : StmtKind::Return); break;
      case Tok::Redim: stmt = ParseRedim(); break;
      case Tok::Name:
        // Quit is an ordinary name to the lexer. Before = or a dot it is read as a variable, as in
        // Quit = 3; elsewhere it is the statement, and Quit(3) takes (3) as its status.
        if (SameName(first.text, "Quit") && !At(Tok::Equal, 1) && !At(Tok::Dot, 1)) {
          stmt = ParseWithValue(StmtKind::Quit);
          break;
        }
        [[fallthrough]];
      case Tok::Call:
      // A statement may begin with New or a parenthesis when a call follows, as in New T(1).Run;
      // ParseSimple refuses a bare New T(1).
      case Tok::New:
      case Tok::LeftParen: stmt = ParseSimple(); break;
      default:
        if (IsCloser(first.kind)) {
          Fail(first, Describe(first) + " without a matching statement");
        } else {
          Fail(first, "expected a statement but found " + Describe(first));
        }
        return nullptr;
    }
    if (!stmt) return nullptr;
    // Skipped for a statement inside a one-line If, where the ':' or Else that follows belongs to
    // ParseLineBranch or ParseIf.
    if (ownLine && !ExpectStatementEnd()) return nullptr;
    return stmt;
  }

  // Dim a, b As T; Dim a(10) As T; Dim m As New T(args); Dim x As T = v;
  // Dim x = v (of the value's type).
  StmtPtr ParseDim() {
    StmtPtr stmt = NewStmt(StmtKind::Dim, Take().where);
    // In Dim a, b As Integer, c = 3 the names a and b wait here until As gives both their type,
    // and the group is emptied; c then takes the other way, with a value and no type.
    std::vector<ast::Declaration> group;  // names waiting for their As
    do {
      ast::Declaration d;
      if (!ExpectName(&d.name, &d.where)) return nullptr;
      if (Accept(Tok::LeftParen)) {
        // a() is an array without a bound and a(10) one with a bound; the flag alone tells a()
        // from a plain variable.
        d.array = true;
        if (!Accept(Tok::RightParen)) {
          d.bound = ParseExpression();
          if (!d.bound) return nullptr;
          if (At(Tok::Comma)) {
            Fail(Peek(), "arrays have one dimension");
            return nullptr;
          }
          if (!Expect(Tok::RightParen)) return nullptr;
        }
      }
      if (!d.array && Accept(Tok::Equal)) {
        // A name given a value without As ends the list, so names still waiting could no longer
        // get a type: Dim a, b = 3 is an error about a.
        if (!group.empty()) return FailNull(d.where, "'" + group.front().name + "' has no type");
        d.init = ParseExpression();
        if (!d.init) return nullptr;
        stmt->declarations.push_back(std::move(d));
        // In a do loop, continue goes to the condition, so the comma is still taken there. The
        // same holds for the continue after the group grows.
        continue;
      }
      group.push_back(std::move(d));
      if (At(Tok::Comma)) continue;
      if (!Expect(Tok::As)) return nullptr;
      // Kept before New is taken, as the place for the messages below; without New it is the
      // type's name.
      const Token &newWord = Peek();
      bool isNew = Accept(Tok::New);
      ast::TypeRef type;
      if (!ParseType(&type)) return nullptr;
      ExprPtr init;
      if (isNew) {
        init = NewExpr(ExprKind::New, newWord.where);
        init->typeName = type;
        if (Accept(Tok::LeftParen) && !ParseArguments(init.get())) return nullptr;
      } else if (Accept(Tok::Equal)) {
        init = ParseExpression();
        if (!init) return nullptr;
      }
      // The one value could not be shared, as each declaration owns its init. Past this check a
      // value means a group of one, so the move in the loop below gives it to the right name.
      if (init && group.size() > 1) return FailNull(newWord.where, "an initial value needs a Dim of one name");
      if (init && group.front().bound) return FailNull(newWord.where, "an array with bounds takes no initial value");
      for (ast::Declaration &g : group) {
        g.type = type;
        g.init = std::move(init);
        stmt->declarations.push_back(std::move(g));
      }
      group.clear();
    } while (Accept(Tok::Comma));
    return stmt;
  }

  // The null it returns converts to a statement or an expression pointer, so methods of both kinds
  // can return it directly.
  std::nullptr_t FailNull(Location where, std::string message) {
    Fail(where, std::move(message));
    return nullptr;
  }

  // Const name [As Type] = value.
  StmtPtr ParseConst() {
    StmtPtr stmt = NewStmt(StmtKind::Const, Take().where);
    // One name to a Const, and the value is required. Without As the type stays unset, as it does
    // for Dim x = v.
    ast::Declaration d;
    if (!ExpectName(&d.name, &d.where)) return nullptr;
    if (Accept(Tok::As)) {
      ast::TypeRef type;
      if (!ParseType(&type)) return nullptr;
      d.type = type;
    }
    if (!Expect(Tok::Equal)) return nullptr;
    d.init = ParseExpression();
    if (!d.init) return nullptr;
    stmt->declarations.push_back(std::move(d));
    return stmt;
  }

  // Raise value, Return [value], Quit [status].
  StmtPtr ParseWithValue(StmtKind kind) {
    StmtPtr stmt = NewStmt(kind, Take().where);
    // Else ends the statement too, for a one-line If such as If done Then Return Else Print 1.
    // Without this test Else would be read as the start of a value.
    if (AtStatementEnd() || At(Tok::Else)) {
      if (kind == StmtKind::Raise) return FailNull(Peek().where, "Raise needs an exception");
      return stmt;
    }
    stmt->value = ParseExpression();
    if (!stmt->value) return nullptr;
    return stmt;
  }

  // Redim a(upper).
  StmtPtr ParseRedim() {
    StmtPtr stmt = NewStmt(StmtKind::Redim, Take().where);
    // The array is a Name expression in target and the new upper bound is in limit.
    stmt->target = NewExpr(ExprKind::Name, Peek().where);
    Location where;
    if (!ExpectName(&stmt->target->text, &where) || !Expect(Tok::LeftParen)) return nullptr;
    stmt->limit = ParseExpression();
    if (!stmt->limit || !Expect(Tok::RightParen)) return nullptr;
    return stmt;
  }

  // Sub name(params) ... End Sub; Function name(params) As T ... End Function.
  // Only at the top of the program; their bodies are their own.
  bool ParseRoutine() {
    const Token &opener = Take();
    ast::Routine routine;
    routine.where = opener.where;
    routine.function = opener.kind == Tok::Function;
    const char *word = routine.function ? "Function" : "Sub";
    // Both tests are needed: statementDepth_ is above 0 inside a loop or an If, but directly in a
    // routine's body it is still 0, and there inRoutine_ tells.
    if (statementDepth_ > 0 || inRoutine_) {
      return Fail(opener, std::string("a ") + word + " is declared only at the top level of a program");
    }
    Location where;
    if (!ExpectName(&routine.name, &where)) return false;
    // Three forms pass here: no parentheses, empty ones, and a list, which alone enters the block.
    if (Accept(Tok::LeftParen) && !Accept(Tok::RightParen)) {
      do {
        ast::Parameter p;
        p.optional = Accept(Tok::Optional);
        if (Accept(Tok::ByRef)) {
          p.byRef = true;
        } else {
          // ByVal is taken and leaves no trace, since it is what a parameter is without ByRef.
          Accept(Tok::ByVal);
        }
        if (!ExpectName(&p.name, &p.where)) return false;
        if (Accept(Tok::LeftParen)) {
          if (!Expect(Tok::RightParen)) return false;
          p.array = true;
        }
        if (!Expect(Tok::As) || !ParseType(&p.type)) return false;
        if (Accept(Tok::Equal)) {
          p.defaultValue = ParseExpression();
          if (!p.defaultValue) return false;
          // A default value makes a parameter optional even when the word Optional is missing.
          p.optional = true;
        }
        routine.params.push_back(std::move(p));
      } while (Accept(Tok::Comma));
      if (!Expect(Tok::RightParen)) return false;
    }
    if (routine.function) {
      if (!Expect(Tok::As)) return false;
      ast::TypeRef type;
      if (!ParseType(&type)) return false;
      if (Accept(Tok::LeftParen)) {
        if (!Expect(Tok::RightParen)) return false;
        routine.resultArray = true;
      }
      routine.result = type;
    }
    inRoutine_ = true;
    bool closed = ParseBody(&routine.body, Tok::End, routine.function ? Tok::Function : Tok::Sub, word, routine.where);
    // Cleared before the result is looked at, so that a routine that was not closed does not make
    // the next one look nested.
    inRoutine_ = false;
    if (!closed) return false;
    // The routine is stored before its line end is checked: text after End Sub is reported, but
    // the routine remains known to the program.
    program_->routines.push_back(std::move(routine));
    return ExpectStatementEnd();
  }

  // The statements of a one-line If's branch: up to Else or the end of the
  // line, separated by ':'.
  bool ParseLineBranch(Block *body) {
    do {
      // Checked before each statement, so a branch may be empty and a ':' may be the last thing in
      // it.
      if (AtStatementEnd() || At(Tok::Else)) break;
      StmtPtr s = ParseStatement(false);
      if (!s) return false;
      body->statements.push_back(std::move(s));
    } while (Accept(Tok::Colon));
    return true;
  }

  // If c Then, on lines of its own up to End If, or on one line:
  // If c Then statements [Else statements].
  StmtPtr ParseIf(bool ownLine) {
    StmtPtr stmt = NewStmt(StmtKind::If, Take().where);
    ast::Branch branch;
    branch.condition = ParseExpression();
    if (!branch.condition || !Expect(Tok::Then)) return nullptr;
    // What follows Then decides the form: anything but the end of the line makes it a one-line If,
    // which has no End If.
    if (!At(Tok::LineEnd) && !At(Tok::EndOfProgram)) {
      if (!ParseLineBranch(&branch.body)) return nullptr;
      stmt->branches.push_back(std::move(branch));
      // In If a Then If b Then x Else y the inner If gets here first and takes the Else, so y
      // belongs to b.
      if (Accept(Tok::Else)) {
        ast::Branch otherwise;
        if (!ParseLineBranch(&otherwise.body)) return nullptr;
        // An Else branch is one without a condition; it comes last in branches.
        stmt->branches.push_back(std::move(otherwise));
      }
      // An If inside another one-line If leaves the end of the line for the outermost one.
      if (ownLine && !ExpectStatementEnd()) return nullptr;
      return stmt;
    }
    if (!ExpectStatementEnd()) return nullptr;
    while (true) {
      ParseBlock(&branch.body);
      stmt->branches.push_back(std::move(branch));
      // The old branch has been moved from and is made new, ready for the condition and body of an
      // ElseIf or the body of an Else.
      branch = {};
      if (Stopped()) return nullptr;
      // The body may have left the flag set by its last statement; an error in the ElseIf line is
      // a new one and has to be reported.
      failedStatement_ = false;
      if (Accept(Tok::ElseIf)) {
        branch.condition = ParseExpression();
        if (!branch.condition || !Expect(Tok::Then) || !ExpectStatementEnd()) return nullptr;
      } else if (Accept(Tok::Else)) {
        if (!ExpectStatementEnd()) return nullptr;
        ParseBlock(&branch.body);
        stmt->branches.push_back(std::move(branch));
        break;
      } else {
        break;
      }
    }
    if (!ExpectClose(Tok::End, Tok::If, "If", stmt->where)) return nullptr;
    return stmt;
  }

  // The body of a statement of several lines, up to its closing words.
  bool ParseBody(Block *body, Tok first, std::optional<Tok> second, std::string_view opener, Location opened) {
    if (!ExpectStatementEnd()) return false;
    ParseBlock(body);
    if (Stopped()) return false;
    // An error at the end of the body has been reported already. Clearing the flag lets a missing
    // closing word have its own message.
    failedStatement_ = false;
    return ExpectClose(first, second, opener, opened);
  }

  StmtPtr ParseWhile() {
    StmtPtr stmt = NewStmt(StmtKind::While, Take().where);
    stmt->value = ParseExpression();
    if (!stmt->value || !ParseBody(&stmt->body, Tok::Wend, std::nullopt, "While", stmt->where)) return nullptr;
    return stmt;
  }

  // Do [While|Until c] ... Loop [While|Until c]: the condition at one end.
  StmtPtr ParseDo() {
    StmtPtr stmt = NewStmt(StmtKind::Do, Take().where);
    if (At(Tok::While) || At(Tok::Until)) {
      // value holds the condition, until tells how to read it, and testAtEnd stays false for a
      // test before the body. A Do without any condition leaves value null.
      stmt->until = Take().kind == Tok::Until;
      stmt->value = ParseExpression();
      if (!stmt->value) return nullptr;
    }
    if (!ParseBody(&stmt->body, Tok::Loop, std::nullopt, "Do", stmt->where)) return nullptr;
    if (At(Tok::While) || At(Tok::Until)) {
      // A value already there came from the Do line.
      if (stmt->value) return FailNull(Peek().where, "a Do loop has its condition at one end, not both");
      stmt->until = Take().kind == Tok::Until;
      stmt->testAtEnd = true;
      stmt->value = ParseExpression();
      if (!stmt->value) return nullptr;
    }
    return stmt;
  }

  // For Each x [As T] In array ... Next [x].
  StmtPtr ParseForEach() {
    StmtPtr stmt = NewStmt(StmtKind::ForEach, Take().where);
    // ParseStatement has seen that this token is Each.
    Take();
    if (!ParseCounter(stmt.get()) || !Expect(Tok::In)) return nullptr;
    stmt->value = ParseExpression();
    if (!stmt->value || !ParseBody(&stmt->body, Tok::Next, std::nullopt, "For Each", stmt->where)) return nullptr;
    if (!ExpectNextName(stmt->target->text)) return nullptr;
    return stmt;
  }

  // Select Case value, then Case clauses up to End Select.
  StmtPtr ParseSelect() {
    StmtPtr stmt = NewStmt(StmtKind::Select, Take().where);
    if (!Expect(Tok::Case)) return nullptr;
    stmt->value = ParseExpression();
    if (!stmt->value || !ExpectStatementEnd()) return nullptr;
    // Empty lines may stand before the first Case. Anything else there ends up at ExpectClose
    // below, which reports that End Select was expected.
    while (Accept(Tok::LineEnd) || Accept(Tok::Colon)) {
    }
    while (!Stopped() && At(Tok::Case)) {
      failedStatement_ = false;
      ast::CaseClause clause;
      clause.where = Take().where;
      // Case Else is stored as a clause without tests.
      if (!Accept(Tok::Else)) {
        // Case 1, 3 To 5, Is > 9 gives three tests: the value 1; the value 3 with the upper end 5;
        // and the relation Greater with the value 9.
        do {
          ast::CaseTest test;
          if (Accept(Tok::Is)) {
            const BinaryRule *rule = BinaryRuleOf(Peek().kind);
            // Level 4 holds the comparisons, and also the operator Is, which compares objects and
            // has to be ruled out by itself.
            if (!rule || rule->level != 4 || rule->op == BinaryOp::Is) {
              Expected("a comparison after Case Is");
              return nullptr;
            }
            Take();
            test.is = true;
            test.relation = rule->op;
          }
          test.value = ParseExpression();
          if (!test.value) return nullptr;
          // To is no binary operator, so the expression before it has stopped there. A test with
          // Is takes no range.
          if (!test.is && Accept(Tok::To)) {
            test.upper = ParseExpression();
            if (!test.upper) return nullptr;
          }
          clause.tests.push_back(std::move(test));
        } while (Accept(Tok::Comma));
      }
      if (!ExpectStatementEnd()) return nullptr;
      ParseBlock(&clause.body);
      stmt->cases.push_back(std::move(clause));
    }
    if (Stopped()) return nullptr;
    failedStatement_ = false;
    if (!ExpectClose(Tok::End, Tok::Select, "Select Case", stmt->where)) return nullptr;
    return stmt;
  }

  // The counter of For and For Each: name [As Type].
  bool ParseCounter(Stmt *stmt) {
    // The counter is read as a bare name, not as an expression: ParseExpression would take i = 1
    // as a comparison and leave no = for ParseFor.
    stmt->target = NewExpr(ExprKind::Name, Peek().where);
    Location where;
    if (!ExpectName(&stmt->target->text, &where)) return false;
    if (Accept(Tok::As)) {
      ast::TypeRef type;
      if (!ParseType(&type)) return false;
      stmt->counterType = type;
    }
    return true;
  }

  // After Next, the counter's name may be repeated.
  bool ExpectNextName(const std::string &counter) {
    // A bare Next closes the loop. A name is checked against the counter, which catches loops
    // closed in the wrong order.
    if (!At(Tok::Name)) return true;
    const Token &name = Take();
    if (SameName(name.text, counter)) return true;
    return Fail(name, "Next names '" + name.text + "' but the loop counts '" + counter + "'");
  }

  StmtPtr ParseFor() {
    StmtPtr stmt = NewStmt(StmtKind::For, Take().where);
    if (!ParseCounter(stmt.get()) || !Expect(Tok::Equal)) return nullptr;
    stmt->value = ParseExpression();
    if (!stmt->value || !Expect(Tok::To)) return nullptr;
    stmt->limit = ParseExpression();
    if (!stmt->limit) return nullptr;
    // Without Step the pointer stays null, and the default is left to whoever reads the tree.
    if (Accept(Tok::Step)) {
      stmt->step = ParseExpression();
      if (!stmt->step) return nullptr;
    }
    if (!ParseBody(&stmt->body, Tok::Next, std::nullopt, "For", stmt->where)) return nullptr;
    if (!ExpectNextName(stmt->target->text)) return nullptr;
    return stmt;
  }

  StmtPtr ParseTry() {
    StmtPtr stmt = NewStmt(StmtKind::Try, Take().where);
    if (!ExpectStatementEnd()) return nullptr;
    ParseBlock(&stmt->body);
    // Any number of Catch clauses, and then at most one Finally; a Catch after Finally is met by
    // ExpectClose and reported.
    while (!Stopped() && At(Tok::Catch)) {
      failedStatement_ = false;
      ast::CatchClause clause;
      clause.where = Take().where;
      if (!AtStatementEnd()) {
        // The clause's place moves from the word Catch to the name, when there is one. A Catch
        // without a name or type leaves both unset.
        if (!ExpectName(&clause.name, &clause.where)) return nullptr;
        if (Accept(Tok::As)) {
          ast::TypeRef type;
          if (!ParseType(&type)) return nullptr;
          clause.type = type;
        }
      }
      if (!ExpectStatementEnd()) return nullptr;
      ParseBlock(&clause.body);
      stmt->catches.push_back(std::move(clause));
    }
    if (!Stopped() && At(Tok::Finally)) {
      failedStatement_ = false;
      Take();
      if (!ExpectStatementEnd()) return nullptr;
      // Created before the body is read, so that an empty Finally still differs from a missing
      // one.
      stmt->finally.emplace();
      ParseBlock(&*stmt->finally);
    }
    if (Stopped()) return nullptr;
    failedStatement_ = false;
    if (stmt->catches.empty() && !stmt->finally) {
      Expected("Catch or Finally");
      return nullptr;
    }
    if (!ExpectClose(Tok::End, Tok::Try, "Try", stmt->where)) return nullptr;
    return stmt;
  }

  // Exit or Continue, with the kind of loop (or routine) it leaves; alone,
  // the innermost loop.
  StmtPtr ParseExit() {
    const Token &word = Take();
    const bool exit = word.kind == Tok::Exit;
    StmtPtr stmt = NewStmt(exit ? StmtKind::Exit : StmtKind::Continue, word.where);
    switch (Peek().kind) {
      case Tok::While: stmt->loop = ast::LoopKind::While; break;
      case Tok::Do: stmt->loop = ast::LoopKind::Do; break;
      case Tok::For: stmt->loop = ast::LoopKind::For; break;
      case Tok::Sub:
      case Tok::Function:
        // Only Exit can leave a routine. Continue Sub falls through to the default case and is
        // reported there.
        if (exit) {
          stmt->loop = ast::LoopKind::Routine;
          break;
        }
        [[fallthrough]];
      default:
        if (!AtStatementEnd() && !At(Tok::Else)) {
          Expected(exit ? "For, While, Do, Sub or Function after Exit" : "For, While or Do after Continue");
          return nullptr;
        }
        // Nothing follows the word, so loop keeps its default and no token is taken.
        return stmt;
    }
    Take();
    return stmt;
  }

  StmtPtr ParsePrint() {
    StmtPtr stmt = NewStmt(StmtKind::Print, Take().where);
    // Print alone is allowed and leaves items empty; Else is tested because Print can stand in a
    // one-line If.
    if (AtStatementEnd() || At(Tok::Else)) return stmt;
    do {
      ExprPtr item = ParseExpression();
      if (!item) return nullptr;
      stmt->items.push_back(std::move(item));
    } while (Accept(Tok::Comma));
    return stmt;
  }

  // Whether a token can begin an argument of a call written without
  // parentheses ("s.Write ""abc""").
  static bool StartsArgument(Tok t) {
    switch (t) {
      case Tok::Integer:
      case Tok::Real:
      case Tok::String:
      case Tok::Name:
      case Tok::True:
      case Tok::False:
      case Tok::Nil:
      case Tok::Not:
      case Tok::New:
      case Tok::LeftParen:
      // A minus here starts a negative argument: s.Write -1 is a call with -1, not a subtraction,
      // as a subtraction alone would be no statement.
      case Tok::Minus: return true;
      default: return false;
    }
  }

  // An assignment, or a call: target = value, x.Method, x.Method args,
  // x.Method(args), optionally after the word Call.
  StmtPtr ParseSimple() {
    Location where = Peek().where;
    bool called = Accept(Tok::Call);
    // Reads the left side without binary operators. ParseExpression would take the = of an
    // assignment as a comparison.
    ExprPtr left = ParsePostfix();
    if (!left) return nullptr;
    static constexpr std::pair<Tok, BinaryOp> kCompound[] = {{Tok::PlusAssign, BinaryOp::Add},
                                                             {Tok::MinusAssign, BinaryOp::Subtract},
                                                             {Tok::StarAssign, BinaryOp::Multiply},
                                                             {Tok::SlashAssign, BinaryOp::Divide},
                                                             {Tok::BackslashAssign, BinaryOp::IntegerDivide}};
    std::optional<BinaryOp> compound;
    for (const auto &[token, op] : kCompound) {
      // At most one matches, and the token is not taken yet; compound stays empty for a plain =.
      if (At(token)) compound = op;
    }
    // After the word Call only a call will do, so an = there is left over and reported as text
    // after the statement.
    if (!called && (compound || At(Tok::Equal))) {
      Take();
      StmtPtr stmt = NewStmt(StmtKind::Assign, where);
      stmt->compound = compound;
      stmt->target = std::move(left);
      stmt->value = ParseExpression();
      if (!stmt->value) return nullptr;
      return stmt;
    }
    // A left side that already has its parentheses is complete. Otherwise s.Write "abc", 2 is
    // turned into the same tree as s.Write("abc", 2), with the method as the first operand.
    if (left->kind != ExprKind::Call && StartsArgument(Peek().kind)) {
      ExprPtr call = NewExpr(ExprKind::Call, left->where);
      call->operands.push_back(std::move(left));
      do {
        if (!AddOperand(call.get(), ParseExpression())) return nullptr;
      } while (Accept(Tok::Comma));
      left = std::move(call);
    }
    // A name or member without arguments stays as it is, so the reader of a Call statement must
    // expect these kinds in value too.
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
    // where is the place of the operator or word and start the place where the whole expression
    // begins; AddOperand moves start when an operand stands further left.
    e->start = where;
    return e;
  }

  // Adds a parsed operand (false when it failed), and checks the height of
  // the tree this makes.
  bool AddOperand(Expr *e, ExprPtr operand) {
    // Takes null on purpose, so that callers can hand over the result of a parsing method without
    // looking at it first.
    if (!operand) return false;
    e->height = std::max(e->height, operand->height + 1);
    // An operand before the operator (a + b, a.b, a(b), a IsA T) starts it.
    if (e->operands.empty() && e->kind != ExprKind::Unary && e->kind != ExprKind::New) e->start = operand->start;
    e->operands.push_back(std::move(operand));
    // A long chain such as a + b + c + ... is read by a loop and so never gets near the recursion
    // limit, yet each operator makes the tree one higher. The limit is for later work on the tree,
    // which goes down it by recursion, even when it is destroyed.
    if (e->height > kMaxExpressionDepth) {
      return Fail(Peek(), "this expression is nested more than " + std::to_string(kMaxExpressionDepth) +
                              " operations deep; split it over several statements");
    }
    return true;
  }

  ExprPtr ParseExpression() { return ParseBinary(0); }

  // Operators of a level above minLevel, by precedence climbing: the loop
  // takes the operators of one level, the recursion those that bind tighter.
  ExprPtr ParseBinary(int minLevel) {
    Nesting nesting(&expressionDepth_);
    // Parentheses, arguments and repeated signs all come back through here, so this one counter
    // bounds the recursion for all of them.
    if (expressionDepth_ > kMaxExpressionDepth) {
      Fatal(Peek(), "this expression is nested more than " + std::to_string(kMaxExpressionDepth) + " deep");
      return nullptr;
    }
    ExprPtr left = ParseUnary();
    while (left) {
      const BinaryRule *rule = BinaryRuleOf(Peek().kind);
      // In 1 + 2 * 3 - 4 the call for the right side of + has minLevel 5: it takes * at level 6
      // but stops at - at level 5. The result is (1 + 2 * 3) - 4. Testing with < instead would
      // group equal levels from the right.
      if (!rule || rule->level <= minLevel) break;
      ExprPtr e = NewExpr(ExprKind::Binary, Take().where);
      e->binary = rule->op;
      // The order matters: the left operand goes in first, and only then is the right one read.
      if (!AddOperand(e.get(), std::move(left)) || !AddOperand(e.get(), ParseBinary(rule->level))) return nullptr;
      left = std::move(e);
    }
    return left;
  }

  // - and Not take what follows them up to any operator but ^ (-2 ^ 2 is
  // -(2 ^ 2)); IsA binds to the operand before it.
  ExprPtr ParseUnary() {
    if (At(Tok::Minus) || At(Tok::Not)) {
      ExprPtr e = NewExpr(ExprKind::Unary, Peek().where);
      e->unary = Take().kind == Tok::Not ? ast::UnaryOp::Not : ast::UnaryOp::Negate;
      // Level 6 is not above this minimum, so Not a = b is (Not a) = b. IsA still gets in, as
      // ParseUnary handles it: Not x IsA T is Not (x IsA T).
      if (!AddOperand(e.get(), ParseBinary(kPowerLevel - 1))) return nullptr;
      return e;
    }
    ExprPtr object = ParsePostfix();
    if (object && At(Tok::IsA)) {
      ExprPtr e = NewExpr(ExprKind::IsA, Take().where);
      if (!AddOperand(e.get(), std::move(object)) || !ParseType(&e->typeName)) return nullptr;
      return e;
    }
    return object;
  }

  // (arguments), after the opening parenthesis.
  bool ParseArguments(Expr *call) {
    // An empty list is settled here, so that after a comma an argument is required.
    if (Accept(Tok::RightParen)) return true;
    do {
      // In a Call the arguments follow the thing called, which is operand 0; in a New every
      // operand is an argument.
      if (!AddOperand(call, ParseExpression())) return false;
    } while (Accept(Tok::Comma));
    return Expect(Tok::RightParen);
  }

  ExprPtr ParsePostfix() {
    ExprPtr e = ParsePrimary();
    // Each turn wraps what has been read so far, so a.b(1).c is the member c of a call of the
    // member b of a.
    while (e) {
      if (Accept(Tok::Dot)) {
        // After a dot, member names may be words the language reserves
        // elsewhere (s.EOF, e.End).
        if (!At(Tok::Name) && !IsKeyword(Peek().kind)) {
          Expected("a member name after '.'");
          return nullptr;
        }
        ExprPtr member = NewExpr(ExprKind::Member, Peek().where);
        member->text = Take().text;
        if (!AddOperand(member.get(), std::move(e))) return nullptr;
        e = std::move(member);
      } else if (At(Tok::LeftParen)) {
        // An array element reads the same as a call: a(3) gives a Call node here too, also on the
        // left of an assignment.
        ExprPtr call = NewExpr(ExprKind::Call, Take().where);
        if (!AddOperand(call.get(), std::move(e)) || !ParseArguments(call.get())) return nullptr;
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
      case Tok::Integer: {
        ExprPtr e = NewExpr(ExprKind::Integer, t.where);
        e->number = Take().number;
        return e;
      }
      case Tok::Real: {
        ExprPtr e = NewExpr(ExprKind::Real, t.where);
        e->real = Take().real;
        return e;
      }
      case Tok::String: {
        ExprPtr e = NewExpr(ExprKind::String, t.where);
        e->text = Take().text;
        return e;
      }
      case Tok::LeftParen: {
        Take();
        ExprPtr inner = ParseExpression();
        if (!inner || !Expect(Tok::RightParen)) return nullptr;
        // Parentheses leave no node of their own; the shape of the tree carries the grouping.
        return inner;
      }
      case Tok::True:
      case Tok::False: {
        ExprPtr e = NewExpr(ExprKind::Boolean, t.where);
        e->number = Take().kind == Tok::True ? 1 : 0;
        return e;
      }
      case Tok::Nil: return NewExpr(ExprKind::Nil, Take().where);
      case Tok::New: {
        ExprPtr e = NewExpr(ExprKind::New, Take().where);
        if (!ParseType(&e->typeName)) return nullptr;
        // The arguments are taken here and not by ParsePostfix, so New T(1).Run calls Run on the
        // new object.
        if (Accept(Tok::LeftParen) && !ParseArguments(e.get())) return nullptr;
        return e;
      }
      case Tok::Name: {
        ExprPtr e = NewExpr(ExprKind::Name, t.where);
        e->text = Take().text;
        return e;
      }
      default: break;
    }
    Expected("an expression");
    return nullptr;
  }

  // Never changed after construction, since methods hold references to tokens while they read on.
  std::vector<Token> tokens_;
  size_t pos_ = 0;
  Diagnostics *errors_;
  ast::Program *program_ = nullptr;
  bool inRoutine_ = false;
  bool failedStatement_ = false;  // the statement being read has had its error reported
  bool fatal_ = false;            // nesting too deep: nothing more is read
  int statementDepth_ = 0;        // statements within statements, being read
  int expressionDepth_ = 0;       // expressions within expressions, being read
};

}  // namespace

// Errors from the lexer and the parser go to the same errors. A program comes back even then,
// without the parts that failed, so look at errors before using it.
ast::Program Parse(std::string_view source, Diagnostics *errors) {
  return Parser(Tokenize(source, errors), errors).Run();
}

}  // namespace hostrun
