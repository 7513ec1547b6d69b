// hostrun's front end on arbitrary text: the lexer, the parser and (for a
// text that parses) the checker, against the vocabulary of the plugin
// bundle. Whatever the text, they return; their errors are at most the
// bound, each at a place in the text with a message; and a program they
// accept has every expression resolved and every variable slot within its
// frame. Nothing runs.
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "checker.h"
#include "host.h"
#include "parser.h"
#include "vocabulary.h"

namespace {

void Require(bool condition) {
  if (!condition) abort();
}

// The host with the plugin loaded once, for every input.
const hostrun::Vocabulary &PluginVocabulary() {
  static hostemu::Host *host = [] {
    auto *h = new hostemu::Host();
    std::string error;
    Require(h->Load(LBS_BUNDLE_PATH, &error));
    return h;
  }();
  static const hostrun::Vocabulary vocabulary(*host);
  return vocabulary;
}

void RequirePlaces(const hostrun::Diagnostics &errors, std::string_view text) {
  Require(errors.list().size() <= hostrun::Diagnostics::kMost);
  const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
  for (const hostrun::Diagnostic &d : errors.list()) {
    Require(d.where.line >= 1 && d.where.line <= lines && d.where.column >= 1 && !d.message.empty());
  }
}

struct CheckedTree {
  const std::vector<hostrun::Type> *slots;

  void Expr(const hostrun::ast::Expr &e) const {
    Require(e.op != hostrun::ast::Op::Unchecked);
    if (e.op == hostrun::ast::Op::Variable) Require(e.slot >= 0 && static_cast<size_t>(e.slot) < slots->size());
    for (const hostrun::ast::ExprPtr &operand : e.operands) {
      Require(operand != nullptr);
      Expr(*operand);
    }
  }
  void Optional(const hostrun::ast::ExprPtr &e) const {
    if (e) Expr(*e);
  }
  void Block(const hostrun::ast::Block &block) const {
    for (int slot : block.slots) Require(slot >= 0 && static_cast<size_t>(slot) < slots->size());
    for (const hostrun::ast::StmtPtr &s : block.statements) Stmt(*s);
  }
  void Stmt(const hostrun::ast::Stmt &s) const {
    for (const hostrun::ast::Declaration &d : s.declarations) {
      Optional(d.init);
      Optional(d.bound);
    }
    if (s.kind != hostrun::ast::StmtKind::For && s.kind != hostrun::ast::StmtKind::ForEach) Optional(s.target);
    Optional(s.value);
    Optional(s.limit);
    Optional(s.step);
    for (const hostrun::ast::ExprPtr &item : s.items) Expr(*item);
    for (const hostrun::ast::Branch &b : s.branches) {
      Optional(b.condition);
      Block(b.body);
    }
    Block(s.body);
    for (const hostrun::ast::CatchClause &c : s.catches) Block(c.body);
    if (s.finally) Block(*s.finally);
    for (const hostrun::ast::CaseClause &c : s.cases) {
      for (const hostrun::ast::CaseTest &t : c.tests) Optional(t.check);
      Block(c.body);
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string_view text(reinterpret_cast<const char *>(data), size);
  hostrun::Diagnostics errors;
  hostrun::ast::Program program = hostrun::Parse(text, &errors);
  RequirePlaces(errors, text);
  if (!errors.empty()) return 0;
  hostrun::Check(&program, PluginVocabulary(), &errors);
  RequirePlaces(errors, text);
  if (!errors.empty()) return 0;
  CheckedTree{&program.slotTypes}.Block(program.body);
  for (const hostrun::ast::Routine &r : program.routines) {
    CheckedTree tree{&r.slotTypes};
    for (const hostrun::ast::Parameter &p : r.params) tree.Optional(p.defaultValue);
    tree.Block(r.body);
  }
  return 0;
}
