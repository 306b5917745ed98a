// Continuations and the dispatcher that runs them. Every continuation is a
// function that takes the run's state and returns the next one; the
// dispatcher loops `next = run(state, next)`. A trap handler that leaves the
// work it interrupted throws Unwind, which only the dispatcher catches: the
// stack of the abandoned work unwinds (closing its files by RAII) and nothing
// grows from one command to the next. A restart throws the whole state away
// and builds a fresh one.
#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace quire::app {

template <typename State>
struct Next {
  using Step = Next (*)(State&);
  enum class Kind : unsigned char { Run, Restart, Quit };

  Kind kind = Kind::Quit;
  Step step = nullptr;
  int exitStatus = 0;

  static Next run(Step s) { return Next{Kind::Run, s, 0}; }
  static Next restart() { return Next{Kind::Restart, nullptr, 0}; }
  static Next quit(int status) { return Next{Kind::Quit, nullptr, status}; }
};

// Thrown by a handler to abandon the interrupted work for a continuation.
// Deliberately not a std::exception: nothing but the dispatcher may catch it.
template <typename State>
struct Unwind {
  Next<State> next;
};

// Runs continuations from `first` until one quits; returns the exit status.
// `make` builds the run's state into `state`, at the start and at every
// restart; the caller's holder keeps the last state for a look afterwards,
// also when an exception ends the run. The state's console learns, after
// every unwind, that the abandoned handlers hold their keys no longer.
template <typename State>
int dispatch(std::unique_ptr<State>& state, const std::function<std::unique_ptr<State>()>& make,
             typename Next<State>::Step first) {
  state = make();
  Next<State> next = Next<State>::run(first);
  for (;;) {
    switch (next.kind) {
      case Next<State>::Kind::Quit:
        state->console.Present();  // the screen keeps what the program wrote last
        return next.exitStatus;
      case Next<State>::Kind::Restart:
        state.reset();  // everything of the old run goes, its open files with it
        state = make();
        next = Next<State>::run(first);
        break;
      case Next<State>::Kind::Run:
        try {
          next = next.step(*state);
        } catch (Unwind<State>& unwind) {
          state->console.EndHandlers();
          next = unwind.next;
        }
        break;
    }
  }
}

}  // namespace quire::app
