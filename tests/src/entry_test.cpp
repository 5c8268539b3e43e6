// The entry sequence, run for real on the in-memory shell backend. It ends the process, so
// each run happens in a child (a death test) and reports its steps on standard error.
#include "shell/headless/window.h"
#include "src/entry.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <new>
#include <pthread.h>

namespace tarnwick {
namespace {

namespace headless = shell::headless;

// EXPECT_EXIT matches its pattern against what the child writes to standard error, so every line
// sent through here becomes part of the text the tests expect.
void say(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
}

// Reports the thread it runs on: its name and its stack size.
shell::Result<EmbeddedConfig> materialise_and_report() {
    // Linux limits a thread name to 16 bytes with its terminator. The expected "tarnwick-config"
    // has 15 characters, so it just fits and is read back whole.
    std::array<char, 16> name{};
    pthread_getname_np(pthread_self(), name.data(), name.size());
    pthread_attr_t attributes;
    std::size_t stack = 0;
    // Asks the running thread itself, so the size reported is the one it was really given. The
    // call fills the attribute object, which has to be destroyed after use.
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
    say("materialise on " + std::string(name.data()) + " with " + std::to_string(stack) +
        " bytes of stack");
    return materialise_embedded_config();
}

shell::Result<EmbeddedConfig> materialise_failing() {
    return shell::fail("a pattern of the access table does not compile");
}

// Materialisations that throw, as running out of memory on the configuration thread does.
shell::Result<EmbeddedConfig> materialise_out_of_memory() {
    throw std::bad_alloc();
}

// An int does not derive from std::exception and so carries no what() text; this drives the
// handling that has to make up its own wording.
shell::Result<EmbeddedConfig> materialise_throwing_a_number() {
    throw 42;
}

// Runs the program against a headless display; `script` prepares the display.
[[noreturn]] void run_headless(const std::function<void(headless::Display&)>& script,
                               Materialise materialise = materialise_and_report) {
    // Static storage lets the captureless lambdas below name the display.
    static headless::Display display;
    // Failures have to be set on the display before the sequence starts, since the backend step
    // opens the shell from it.
    script(display);
    run_entry_sequence({
        .bootstrap =
            [] {
                say("bootstrap");
                return ServerPort{7777};
            },
        .backend =
            [](const std::string& identifier) {
                say("open shell for " + identifier);
                auto backend = display.factory()(identifier);
                // Queued while the shell is being opened, when "main" does not exist yet. The task
                // dereferences the window, so it relies on running after the setup hook has
                // created it.
                display.post([] {
                    say("window " + display.window("main")->description().url);
                    display.window("main")->system_close();
                });
                return backend;
            },
        .materialise = materialise,
    });
}

class EntrySequence : public ::testing::Test {
protected:
    // The threadsafe style starts the test binary afresh for the child instead of only forking, so
    // threads of the parent cannot disturb the run.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(EntrySequence, BootstrapThenConfigThreadThenBuildThenTheWindowAndStatusZeroAfterClose) {
    // Anchored at both ends, the pattern fixes the order of the steps and rules out any other
    // output. The stack is 8 MiB: 8 × 1024 × 1024 = 8388608.
    EXPECT_EXIT(run_headless([](headless::Display&) {}), ::testing::ExitedWithCode(0),
                "^bootstrap\n"
                "materialise on tarnwick-config with 8388608 bytes of stack\n"
                "open shell for com.tarnwick.tarnwick\n"
                "window http://127.0.0.1:7777/\n$");
}

TEST_F(EntrySequence, AShellThatCannotBeBuiltStopsWithStatus101) {
    // The pattern starts with a newline instead of ^, because the lines of the earlier steps come
    // before the error.
    EXPECT_EXIT(run_headless([](headless::Display& display) {
                    display.open_failure = shell::Error{"cannot open display :42"};
                }),
                ::testing::ExitedWithCode(101),
                "\nerror while building the desktop shell: cannot open display :42\n$");
}

TEST_F(EntrySequence, AFailingSetupHookStopsWithStatus101AndLeavesNoWindow) {
    EXPECT_EXIT(run_headless([](headless::Display& display) {
                    display.create_failure = shell::Error{"the web view runtime is missing"};
                }),
                ::testing::ExitedWithCode(101),
                "\nFailed to setup app: error encountered during setup hook: the web view runtime "
                "is missing\n$");
}

TEST_F(EntrySequence, AFailedConfigurationThreadStopsAtOnceWithOneLine) {
    // With ^ directly before "bootstrap" and no "open shell" line, the pattern also shows that the
    // backend step was not reached.
    EXPECT_EXIT(run_headless([](headless::Display&) {}, materialise_failing),
                ::testing::ExitedWithCode(101),
                "^bootstrap\ncreating the generated configuration failed: a pattern of the access "
                "table does not compile\n$");
}

TEST_F(EntrySequence, AnExceptionOnTheConfigurationThreadStopsAtOnceWithOneLine) {
    struct Case {
        Materialise materialise;
        const char* output;
    };
    const Case cases[] = {
        {materialise_out_of_memory,
         "^bootstrap\ncreating the generated configuration failed: std::bad_alloc\n$"},
        {materialise_throwing_a_number,
         "^bootstrap\ncreating the generated configuration failed: an exception of unknown "
         "type\n$"},
    };
    for (const auto& [materialise, output] : cases) {
        SCOPED_TRACE(output);
        EXPECT_EXIT(run_headless([](headless::Display&) {}, materialise),
                    ::testing::ExitedWithCode(101), output);
    }
}

TEST_F(EntrySequence, AConfigurationThreadThatCannotBeCreatedStopsWithTheSystemsError) {
    // No system gives a thread a stack of half the address space.
    const std::size_t impossible = std::numeric_limits<std::size_t>::max() / 2;
    // Called directly, without the sequence, so no "bootstrap" line comes first. The system's
    // wording and error number may vary, hence the open parts of the pattern.
    EXPECT_EXIT(materialise_on_config_thread(materialise_embedded_config, impossible),
                ::testing::ExitedWithCode(101),
                "^unable to create thread with 8MiB stack: .+ \\(os error [0-9]+\\)\n$");
}

} // namespace
} // namespace tarnwick
