// SONAREL_SOUND's arguments as the user sees them: one table of the bad inputs with IDL's
// messages (nothing plays after any of them), the limit of sounds at once, /WAIT to the end or
// to the user's interrupt, and the module beside SONAREL in the host.
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

#include "sound_session.h"

namespace sound_test {
namespace {

using Clock = std::chrono::steady_clock;
using RoutinesTest = SoundSession;

// One row of the table: the test runs call with its own session and compares the string it returns
// with message, so a new case needs only a new row.
struct BadInput {
  // Goes into the failure output only, to tell which row broke.
  const char* what;
  // Makes the call's data, rate and keywords in the session.
  std::function<std::string(SoundSession&)> call;
  // Compared whole, so prefix, punctuation and the printed value all count: 999 must come back as
  // 999, a NaN as nan.
  const char* message;
};

// Valid mono data of 4410 samples, so that in the rate and keyword rows the data gives no cause
// for an error.
std::vector<double> tone() { return sine(4410, 44100, 440, 0.5); }

// The lambdas capture nothing and build their variables in the session they are given, so no IDL
// variable exists until the test runs a row.
const BadInput kBadInputs[] = {
    {"a string", [](SoundSession& s) { IDL_VARIABLE* v = s.named(); host::setString(v, "abc"); return s.soundFailure(v, s.number(8000)); },
     "SONAREL_SOUND: String expression not allowed in this context: DATA."},
    {"an undefined variable", [](SoundSession& s) { return s.soundFailure(s.named(), s.number(8000)); },
     "SONAREL_SOUND: Variable is undefined: DATA."},
    {"an object reference", [](SoundSession& s) { IDL_VARIABLE* v = s.named(); host::setObject(v, 0); return s.soundFailure(v, s.number(8000)); },
     "SONAREL_SOUND: Object reference type not allowed in this context: DATA."},
    {"a pointer array", [](SoundSession& s) { return s.soundFailure(s.array(IDL_TYP_PTR, {0, 0}), s.number(8000)); },
     "SONAREL_SOUND: Pointer type not allowed in this context: DATA."},
    {"a complex array", [](SoundSession& s) { return s.soundFailure(s.array(IDL_TYP_COMPLEX, {0, 0}), s.number(8000)); },
     "SONAREL_SOUND: Complex expression not allowed in this context: DATA."},
    {"a double complex array", [](SoundSession& s) { return s.soundFailure(s.array(IDL_TYP_DCOMPLEX, {0, 0}), s.number(8000)); },
     "SONAREL_SOUND: Complex expression not allowed in this context: DATA."},
    {"a scalar", [](SoundSession& s) { return s.soundFailure(s.number(0.5), s.number(8000)); },
     "SONAREL_SOUND: Expression must be an array in this context: DATA."},
    {"three dimensions", [](SoundSession& s) { return s.soundFailure(s.array(IDL_TYP_FLOAT, std::vector<double>(8), {2, 2, 2}), s.number(8000)); },
     "SONAREL_SOUND: DATA must have 1 dimension (mono) or 2 (stereo), not 3."},
    {"2-D without a dimension of 2", [](SoundSession& s) { return s.soundFailure(s.array(IDL_TYP_FLOAT, std::vector<double>(12), {3, 4}), s.number(8000)); },
     "SONAREL_SOUND: DATA must be 2xN or Nx2 for stereo (the dimension of size 2 holds the channels), not 3x4."},
    {"no elements", [](SoundSession& s) { IDL_VARIABLE* v = s.array(IDL_TYP_FLOAT, {0}); v->value.arr->n_elts = 0; v->value.arr->dim[0] = 0;
                                  // The message is kept in a string first, so that the element
                                  // count is zero during the call and is back at 1, the count the
                                  // array was made with, before the lambda returns.
                                  const std::string failure = s.soundFailure(v, s.number(8000)); v->value.arr->n_elts = 1; return failure; },
     "SONAREL_SOUND: Array has no elements: DATA."},
    {"a NaN", [](SoundSession& s) { std::vector<double> d = tone(); d[17] = std::nan(""); return s.soundFailure(s.array(IDL_TYP_FLOAT, d), s.number(8000)); },
     "SONAREL_SOUND: DATA holds NaN or Infinity at index 17."},
    {"an infinity in a planar stereo array", [](SoundSession& s) { std::vector<double> d(20, 0.0); d[12] = -INFINITY;
                                  // In a 10x2 array the second channel starts at element 10, so
                                  // element 12 is its third sample. The message is expected to
                                  // count through the whole array, not within a channel.
                                  return s.soundFailure(s.array(IDL_TYP_DOUBLE, d, {10, 2}), s.number(8000)); },
     "SONAREL_SOUND: DATA holds NaN or Infinity at index 12."},
    {"no rate", [](SoundSession& s) { return s.soundFailure(s.array(IDL_TYP_FLOAT, tone()), nullptr); },
     "SONAREL_SOUND: Incorrect number of arguments."},
    {"a string rate", [](SoundSession& s) { IDL_VARIABLE* r = s.named(); host::setString(r, "fast"); return s.soundFailure(s.array(IDL_TYP_FLOAT, tone()), r); },
     "SONAREL_SOUND: String expression not allowed in this context: RATE."},
    {"an array rate", [](SoundSession& s) { IDL_VARIABLE* r = s.array(IDL_TYP_LONG, {8000, 8000}); host::nameVariable(r, "rates");
                                    // This variable was named rates, and the message is expected
                                    // to carry that name in capitals, where the string rate above
                                    // gives RATE.
                                    return s.soundFailure(s.array(IDL_TYP_FLOAT, tone()), r); },
     "SONAREL_SOUND: Expression must be a scalar in this context: RATES."},
    {"a rate too low", [](SoundSession& s) { return s.soundFailure(s.array(IDL_TYP_FLOAT, tone()), s.number(999)); },
     "SONAREL_SOUND: RATE must be 1000 to 384000 Hz, not 999."},
    {"a rate too high", [](SoundSession& s) { return s.soundFailure(s.array(IDL_TYP_FLOAT, tone()), s.number(384001)); },
     "SONAREL_SOUND: RATE must be 1000 to 384000 Hz, not 384001."},
    {"a NaN rate", [](SoundSession& s) { return s.soundFailure(s.array(IDL_TYP_FLOAT, tone()), s.number(std::nan(""))); },
     "SONAREL_SOUND: RATE must be 1000 to 384000 Hz, not nan."},
    {"VOLUME above 1", [](SoundSession& s) { return s.soundFailure(s.array(IDL_TYP_FLOAT, tone()), s.number(8000), {{"VOLUME", s.number(1.5)}}); },
     "SONAREL_SOUND: VOLUME must be 0 to 1, not 1.5."},
    {"PAN below -1", [](SoundSession& s) { return s.soundFailure(s.array(IDL_TYP_FLOAT, tone()), s.number(8000), {{"PAN", s.number(-2)}}); },
     "SONAREL_SOUND: PAN must be -1 to 1, not -2."},
    {"an undefined VOLUME", [](SoundSession& s) { return s.soundFailure(s.array(IDL_TYP_FLOAT, tone()), s.number(8000), {{"VOLUME", s.named()}}); },
     "SONAREL_SOUND: Variable is undefined: VOLUME."},
    {"LOOP with WAIT", [](SoundSession& s) { return s.soundFailure(s.array(IDL_TYP_FLOAT, tone()), s.number(8000), {{"LOOP", nullptr}, {"WAIT", nullptr}}); },
     "SONAREL_SOUND: Conflicting keywords: LOOP and WAIT."},
    {"an unknown keyword", [](SoundSession& s) { return s.soundFailure(s.array(IDL_TYP_FLOAT, tone()), s.number(8000), {{"SPEED", s.number(2)}}); },
     "Keyword SPEED not allowed in call to: SONAREL_SOUND"},
};

// The rows run in order in one session. EXPECT lets the loop go on after a failing row, so one run
// reports every broken message.
TEST_F(RoutinesTest, BadInputGetsTheInterpretersErrorAndPlaysNothing) {
  for (const BadInput& input : kBadInputs) {
    EXPECT_EQ(input.call(*this), input.message) << input.what;
    // Asked after each row, so that a sound started by mistake is blamed on its own row. The tone
    // at 8000 Hz would last 4410 / 8000 = 0.55 s, long enough to be seen here.
    EXPECT_FALSE(playing()) << input.what;
  }
}

TEST_F(RoutinesTest, PlayingIsOneWhileASoundPlaysAndAnEndedSoundIsLetGo) {
  EXPECT_FALSE(playing());
  sound(array(IDL_TYP_FLOAT, sine(8820, 44100, 1000, 0.5)), 44100);  // 0.2 s
  EXPECT_TRUE(playing());
  // Bounds the polling: a sound that never ends makes the check below fail after 5 s instead of
  // hanging the test.
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (playing() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(playing());
}

TEST_F(RoutinesTest, NoMoreThanTheLimitPlayAtOnceAndTheErrorNamesIt) {
  // Looped, so that none ends however slowly the calls come.
  IDL_VARIABLE* tone = array(IDL_TYP_FLOAT, sine(4410, 44100, 440, 0.1));
  const std::vector<host::Keyword> loop{{"LOOP", nullptr}};
  // ASSERT, because the refusal tested next means something only if all 256 calls before it went
  // through. One variable serves them all.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(soundFailure(tone, number(44100), loop), "") << "sound " << i;
  // The 257th call. The limit stands in the loop and in this text, so a change to it must be made
  // in both.
  EXPECT_EQ(soundFailure(tone, number(44100), loop),
            "SONAREL_SOUND: No sound source is free: at most 256 array sounds play at once.");
  stopAll();
  EXPECT_FALSE(playing());
  // Played without LOOP, so this one ends by itself after 0.1 s.
  EXPECT_EQ(soundFailure(tone, number(44100)), "") << "stopped sounds give their sources back";
}

TEST_F(RoutinesTest, WaitReturnsWhenTheSoundEnds) {
  const auto start = Clock::now();
  sound(array(IDL_TYP_FLOAT, sine(13230, 44100, 440, 0.5)), 44100, {{"WAIT", nullptr}});  // 0.3 s
  // 13230 / 44100 is 0.3 s; the bound leaves 20 ms for timing error. There is no upper bound, so a
  // slow machine does not fail the test.
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(280));
  EXPECT_FALSE(playing());
}

// The console sets the host's interrupt flag on Ctrl-C; a waiting call stops its sound and returns.
TEST_F(RoutinesTest, WaitEndsAtTheUsersInterrupt) {
  // The waiting call blocks the test's own thread, so the flag has to be set from a second one.
  std::thread user([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    host::setInterruptPending(true);
  });
  // Taken after the thread is started, so its 200 ms may already be running; the lower bound of
  // 190 ms allows for that.
  const auto start = Clock::now();
  // Five seconds of sound: a return within the 2 s checked below cannot come from the sound
  // reaching its end.
  sound(array(IDL_TYP_FLOAT, sine(5 * 44100, 44100, 440, 0.5)), 44100, {{"WAIT", nullptr}});
  // Read before the join, so that time spent waiting for the thread is not counted.
  const auto waited = Clock::now() - start;
  // A std::thread that is still joinable when destroyed terminates the program.
  user.join();
  EXPECT_GE(waited, std::chrono::milliseconds(190));
  EXPECT_LT(waited, std::chrono::seconds(2));
  EXPECT_FALSE(playing());
}

// Both modules side by side: each registered its own routines, SONAREL's table unchanged.
TEST_F(RoutinesTest, LoadsBesideSonarel) {
  for (const char* name : {"SONAREL_SOUND", "SONAREL_SOUND_STOP"}) {
    const host::RoutineInfo* info = host::findRoutine(name, false);
    // ASSERT, since the next line dereferences info.
    ASSERT_NE(info, nullptr) << name;
    EXPECT_EQ(info->module, "SONAREL_SOUND");
  }
  // Looked up with true where the two names above take false, so it stays outside the loop.
  ASSERT_NE(host::findRoutine("SONAREL_SOUND_PLAYING", true), nullptr);
  EXPECT_EQ(host::findRoutine("SONAREL::PLAY", false)->module, "SONAREL");
  int sonarelRoutines = 0;
  // The comparison adds 1 or 0. It matches the whole module name, so the routines of SONAREL_SOUND
  // are not counted.
  for (const host::RoutineInfo& info : host::routines()) sonarelRoutines += info.module == "SONAREL";
  // Has to be changed along with the number of routines SONAREL registers.
  EXPECT_EQ(sonarelRoutines, 15);
}

}  // namespace
}  // namespace sound_test
