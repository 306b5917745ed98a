// Continuations and the dispatcher that runs them. Every continuation is a
// step that takes the run's state and returns the next one, by name; the
// dispatcher loops `next = run(state, next)`. A trap handler that leaves the
// work it interrupted throws Unwind, which only the dispatcher catches: the
// stack of the abandoned work unwinds (closing its files by RAII) and nothing
// grows from one command to the next. A restart throws the whole state away
// and builds a fresh one.
//
// Steps are named, not called: a command names the step it goes on at and
// the top of the program maps each name to its function, so no command needs
// another command's code to hand over to it.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>

namespace quire::app {

template <typename Name>
class Next {
 public:
  enum class Kind : unsigned char { Run, Resume, Restart, Quit };

  // Go on at the step `name`.
  static Next To(Name name) { return Next{Kind::Run, name, false, 0}; }
  // Go on at `name` as part of the same command: a handler that runs its
  // command in place runs this step too before it lets its key go.
  static Next Then(Name name) { return Next{Kind::Run, name, true, 0}; }
  // A handler's way of saying "carry on with what I interrupted".
  static Next Resume() { return Next{Kind::Resume, Name{}, false, 0}; }
  static Next Restart() { return Next{Kind::Restart, Name{}, false, 0}; }
  static Next Quit(int status) { return Next{Kind::Quit, Name{}, false, status}; }

  [[nodiscard]] Kind kind() const { return kind_; }
  [[nodiscard]] Name name() const { return name_; }
  [[nodiscard]] bool sameCommand() const { return sameCommand_; }
  [[nodiscard]] int exitStatus() const { return exitStatus_; }

 private:
  Next(Kind kind, Name name, bool sameCommand, int exitStatus)
      : kind_(kind), name_(name), sameCommand_(sameCommand), exitStatus_(exitStatus) {}

  Kind kind_;
  Name name_;
  bool sameCommand_;
  int exitStatus_;
};

// Thrown by a handler to abandon the interrupted work for a continuation.
// Deliberately not a std::exception: nothing but the dispatcher may catch it.
template <typename Name>
struct Unwind {
  Next<Name> next;
};

// Runs steps from `first` until one quits; returns the exit status. `make`
// builds the run's state into `state`, at the start and at every restart;
// the caller's holder keeps the last state for a look afterwards, also when
// an exception ends the run. `step` runs the step a name stands for. The
// state's console learns, after every unwind, that the abandoned handlers
// hold their keys no longer.
template <typename State, typename Name>
int Dispatch(std::unique_ptr<State>& state, const std::function<std::unique_ptr<State>()>& make,
             Name first, Next<Name> (*step)(State&, Name)) {
  state = make();
  Next<Name> next = Next<Name>::To(first);
  for (;;) {
    switch (next.kind()) {
      case Next<Name>::Kind::Quit:
        state->console.Present();  // the screen keeps what the program wrote last
        return next.exitStatus();
      case Next<Name>::Kind::Restart:
        state.reset();  // everything of the old run goes, its open files with it
        state = make();
        next = Next<Name>::To(first);
        break;
      case Next<Name>::Kind::Resume:
        // Only a handler called in the middle of other work can resume it.
        throw std::logic_error("nothing to resume");
      case Next<Name>::Kind::Run:
        try {
          next = step(*state, next.name());
        } catch (Unwind<Name>& unwind) {
          state->console.EndHandlers();
          next = unwind.next;
        }
        break;
    }
  }
}

}  // namespace quire::app
