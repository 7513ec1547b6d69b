/*
 * Takes one program through its stages and turns the way it ended into an exit status, with
 * messages on err. Syntax errors return before a host exists; type errors need the loaded plugin,
 * because the checker works from a vocabulary built on the host. The yield hook and the
 * interpreter share one StopCheck, so a request to stop is seen between statements and during a
 * yielding call alike. The host is counted before the run and again once the interpreter is
 * destroyed.
 */
#include "runner.h"

#include <cstdlib>

#include "accounting.h"
#include "checker.h"
#include "interpreter.h"
#include "parser.h"
#include "progress.h"
#include "vocabulary.h"

namespace hostrun {
namespace {

void Report(std::ostream &err, const std::string &fileName, const Diagnostic &d) {
  err << fileName << ":" << d.where.line << ":" << d.where.column << ": error: " << d.message << "\n";
}

void ReportAll(std::ostream &err, const std::string &fileName, const Diagnostics &errors) {
  for (const Diagnostic &d : errors.list()) Report(err, fileName, d);
  if (errors.truncated()) {
    err << fileName << ": note: more errors left out after the first " << Diagnostics::kMost << "\n";
  }
}

}  // namespace

int RunProgram(const std::string &fileName, std::string_view source, const RunOptions &options, std::ostream &out,
               std::ostream &err) {
  Diagnostics errors;
  ast::Program program = Parse(source, &errors);
  if (!errors.empty()) {
    ReportAll(err, fileName, errors);
    return kExitProgramError;
  }

  hostemu::Host host(options.host);
  std::string loadError;
  if (!host.Load(options.pluginPath, &loadError)) {
    err << "hostrun: cannot load the plugin " << options.pluginPath << ": " << loadError << "\n";
    return kExitProgramError;
  }
  // What the host noted is passed on, but does not stop the run.
  for (const std::string &d : host.diagnostics()) err << "hostrun: host: " << d << "\n";

  Vocabulary vocabulary(host);
  // The list is still empty here, so what it holds afterwards comes from the checker.
  Check(&program, vocabulary, &errors);
  if (!errors.empty()) {
    ReportAll(err, fileName, errors);
    return kExitProgramError;
  }

  // Taken after loading and checking, so that what is alive by then counts as the starting point
  // and not as something the run left.
  const hostemu::Accounting start = host.Live();
  int status = kExitFinished;
  bool stopped = false;
  {
    Progress progress(err);
    StopCheck stop(options.limits);
    // The hook is set before the interpreter exists; it captures this pointer by reference and so
    // sees the address stored once the interpreter is built.
    const Interpreter *running = nullptr;
    host.SetYieldHook([&] {
      if (options.progress) progress.Tick();
      // Pending and not Step: a yield is no statement and must not use up the step budget.
      StopCause cause = stop.Pending();
      if (cause == StopCause::None) return;
      progress.Clear();
      out.flush();
      err << fileName << ":" << running->where().line << ": " << stop.Describe(cause) << " while a call yielded\n";
      err.flush();
      // Runs no destructors and skips the accounting below, which is why both streams are flushed
      // by hand first.
      std::_Exit(StopCheck::ExitStatus(cause));
    });
    RunContext context{host,
                       vocabulary,
                       fileName,
                       options.args,
                       out,
                       options.trace ? &err : nullptr,
                       options.progress ? &progress : nullptr,
                       &stop};
    Interpreter interpreter(context, program);
    running = &interpreter;
    switch (interpreter.Run()) {
      case Interpreter::Outcome::Finished: status = interpreter.exitStatus(); break;
      case Interpreter::Outcome::Uncaught: {
        const Exception &e = interpreter.uncaught();
        // Flushed before the message is written, so that the program's output comes first where
        // both streams go to the same place.
        out.flush();
        err << fileName << ":" << e.where.line << ": " << e.className << ": " << e.message << "\n";
        status = kExitUncaught;
        break;
      }
      case Interpreter::Outcome::Failed:
        out.flush();
        Report(err, fileName, interpreter.failure());
        status = kExitProgramError;
        break;
      case Interpreter::Outcome::Stopped:
        out.flush();
        err << fileName << ":" << interpreter.where().line << ": " << stop.Describe(interpreter.stopCause()) << "\n";
        status = StopCheck::ExitStatus(interpreter.stopCause());
        stopped = true;
        break;
    }
    // The host outlives this block, while the hook refers to locals of it. It is removed before
    // they are destroyed, so a yield during the interpreter's teardown cannot reach them.
    host.SetYieldHook(nullptr);
  }
  // The program's values are gone with the interpreter: whatever is still
  // alive now was left by the plugin.
  std::vector<std::string> findings = AccountingFindings(start, host.Live(), host.faults());
  for (const std::string &f : findings) err << fileName << ": " << f << "\n";
  // Findings replace whatever status the program ended with, kExitUncaught included. A stopped run
  // keeps its 124, 130 or 143, though its findings are still printed.
  if (!findings.empty() && !stopped) status = kExitAccounting;
  return status;
}

}  // namespace hostrun
