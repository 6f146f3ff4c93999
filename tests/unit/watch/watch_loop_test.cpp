// The watch loop driven by a scripted watcher (events, quiet periods, the end
// of events) over a real tree, with the reruns and messages recorded: start-up
// and the roots it watches, batches and their reruns, the purge list carried
// across batches and emptied by a rerun, what reruns nothing, error events.
// Then the quiet period measured on a real channel fed by another thread, and
// the loop on the real inotify watcher.
#include "commands/watch_loop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <set>
#include <thread>

#include "platform/channel.h"
#include "support/test_support.h"

namespace vorn {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using platform::WatchEvent;

constexpr const char* kWatching = "vorn: watching for changes (Ctrl-C to stop)\n";

// One step of a script: an event, or (none) a quiet period that passes.
using Step = std::optional<WatchEvent>;
Step change(std::vector<std::string> paths) { return WatchEvent{std::move(paths), {}}; }
Step error(std::string text) { return WatchEvent{{}, std::move(text)}; }
constexpr std::nullopt_t pause = std::nullopt;

// Plays its script; events end with the script.
class ScriptedWatcher final : public Watcher {
public:
    ScriptedWatcher(std::deque<Step> script, std::vector<std::string>& watched, std::set<std::string> failing)
        : m_script(std::move(script)), m_watched(watched), m_failing(std::move(failing)) {}

    Expected<void> watch(const std::string& dir) override {
        m_watched.push_back(dir);
        if (m_failing.count(dir)) return unexpected(std::string("No such file or directory (os error 2)"));
        return {};
    }
    std::optional<WatchEvent> receive() override {
        while (!m_script.empty() && !m_script.front()) m_script.pop_front();  // waiting without limit
        return take();
    }
    std::optional<WatchEvent> receive_for(std::chrono::milliseconds) override {
        if (!m_script.empty() && !m_script.front()) {
            m_script.pop_front();
            return std::nullopt;
        }
        return take();
    }

private:
    std::optional<WatchEvent> take() {
        if (m_script.empty()) return std::nullopt;
        Step step = std::move(m_script.front());
        m_script.pop_front();
        return step;
    }
    std::deque<Step> m_script;
    std::vector<std::string>& m_watched;
    std::set<std::string> m_failing;
};

struct Rerun {
    std::vector<std::string> test_files;
    std::vector<std::string> purge;
};

class WatchLoop : public ::testing::Test {
protected:
    void SetUp() override { m_settings = settings_from_config(m_dir.path(), std::nullopt, {}); }

    std::string file(const std::string& relative) { return m_dir.write(relative, ""); }

    // Runs the loop over `script` with the project directory as its root.
    int run(std::deque<Step> script, std::vector<std::string> roots = {}, std::set<std::string> failing = {}) {
        if (roots.empty()) roots = {m_dir.path()};
        WatchLoopHooks hooks;
        hooks.start_watcher = [&]() -> Expected<std::unique_ptr<Watcher>> {
            return std::unique_ptr<Watcher>(new ScriptedWatcher(std::move(script), m_watched, std::move(failing)));
        };
        hooks.rerun = [&](const std::vector<std::string>& files, const std::vector<std::string>& purge) {
            m_reruns.push_back({files, purge});
            m_messages.emplace_back("(rerun)");
        };
        hooks.message = [&](std::string_view text) { m_messages.emplace_back(text); };
        return watch_loop(roots, m_settings, hooks);
    }

    test::TempDir m_dir;
    Settings m_settings;
    std::vector<std::string> m_watched;
    std::vector<std::string> m_messages;
    std::vector<Rerun> m_reruns;
};

MATCHER_P2(IsRerun, files, purge, "") { return arg.test_files == files && arg.purge == purge; }
using Paths = std::vector<std::string>;

TEST_F(WatchLoop, AWatcherThatCannotStartEndsTheCommandWithCode1) {
    WatchLoopHooks hooks;
    hooks.start_watcher = []() -> Expected<std::unique_ptr<Watcher>> {
        return unexpected(std::string("Too many open files (os error 24)"));
    };
    hooks.rerun = [&](const auto&, const auto&) { m_reruns.push_back({}); };
    hooks.message = [&](std::string_view text) { m_messages.emplace_back(text); };
    EXPECT_EQ(watch_loop({m_dir.path()}, m_settings, hooks), 1);
    EXPECT_THAT(m_messages, ElementsAre("vorn: failed to start watcher: Too many open files (os error 24)\n"));
    EXPECT_THAT(m_reruns, IsEmpty());
}

TEST_F(WatchLoop, EveryRootIsTriedAndTheLoopWatchesEvenWhenSomeFail) {
    file("tests/test_a.py");
    test::make_dirs(m_dir / "src");
    EXPECT_EQ(run({}, {m_dir / "tests/test_a.py", "missing", m_dir / "src"}, {"missing"}), 0);
    EXPECT_THAT(m_watched, ElementsAre(m_dir / "tests", "missing", m_dir / "src"));
    EXPECT_THAT(m_messages,
                ElementsAre("vorn: cannot watch missing: No such file or directory (os error 2)\n", kWatching));
    EXPECT_THAT(m_reruns, IsEmpty());
}

TEST_F(WatchLoop, ABatchOfTestFileChangesIsOneRerun) {
    const std::string a = file("tests/test_a.py");
    const std::string b = file("tests/test_b.py");
    // Saved twice (an editor's write and rename) and together with another file.
    EXPECT_EQ(run({change({b}), change({a}), change({b, a}), pause}), 0);
    EXPECT_THAT(m_reruns, ElementsAre(IsRerun(Paths{a, b}, Paths{a, b})));
    EXPECT_THAT(m_messages,
                ElementsAre(kWatching, "vorn: change detected in 2 test file(s); rerunning\n", "(rerun)", kWatching));
}

TEST_F(WatchLoop, BatchesAreSeparatedByQuietPeriodsAndTheEndOfEventsEndsTheLast) {
    const std::string a = file("tests/test_a.py");
    const std::string b = file("tests/test_b.py");
    EXPECT_EQ(run({change({a}), pause, change({b})}), 0);
    EXPECT_THAT(m_reruns, ElementsAre(IsRerun(Paths{a}, Paths{a}), IsRerun(Paths{b}, Paths{b})));
}

TEST_F(WatchLoop, AChangedModuleWaitsInThePurgeListForTheNextRerun) {
    const std::string util = file("src/pkg/util.py");
    const std::string conftest = file("tests/conftest.py");
    const std::string a = file("tests/test_a.py");
    const std::string b = file("tests/test_b.py");
    EXPECT_EQ(run({change({util}), pause, change({conftest}), pause, change({b}), pause, change({a}), pause}), 0);
    // The module batches say nothing; the purge list is emptied by a rerun.
    EXPECT_THAT(m_reruns, ElementsAre(IsRerun(Paths{b}, Paths{util, conftest, b}), IsRerun(Paths{a}, Paths{a})));
    EXPECT_THAT(m_messages, ElementsAre(kWatching, "vorn: change detected in 1 test file(s); rerunning\n", "(rerun)",
                                        kWatching, "vorn: change detected in 1 test file(s); rerunning\n", "(rerun)",
                                        kWatching));
}

TEST_F(WatchLoop, WhatRunsAndToolsWriteReRunsNothing) {
    const std::string deleted = file("tests/test_gone.py");
    std::filesystem::remove(deleted);
    test::make_dirs(m_dir / "tests/test_dir.py");
    EXPECT_EQ(run({change({file(".vorn/lastfailed"), file(".vorn/test_x.py")}),
                   change({file("tests/__pycache__/test_a.cpython-311.pyc"), file("tests/__pycache__/test_a.py")}),
                   change({file(".git/test_x.py"), file("target/test_x.py"), file("tests/test_a.PY")}),
                   change({deleted, m_dir / "tests/test_dir.py", m_dir / "tests"}), pause}),
              0);
    EXPECT_THAT(m_reruns, IsEmpty());
    EXPECT_THAT(m_messages, ElementsAre(kWatching));
}

TEST_F(WatchLoop, ErrorEventsAreReportedAndKeepTheBatchOpen) {
    const std::string a = file("tests/test_a.py");
    const std::string b = file("tests/test_b.py");
    EXPECT_EQ(run({change({a}), error("cannot watch /p/deep: limit reached"), change({b}), pause}), 0);
    EXPECT_THAT(m_reruns, ElementsAre(IsRerun(Paths{a, b}, Paths{a, b})));
    EXPECT_THAT(m_messages, ElementsAre(kWatching, "vorn: warning: cannot watch /p/deep: limit reached\n",
                                        "vorn: change detected in 2 test file(s); rerunning\n", "(rerun)", kWatching));
}

// The loop's events come from a channel that another thread feeds.
class ChannelWatcher final : public Watcher {
public:
    explicit ChannelWatcher(platform::Channel<WatchEvent>& channel) : m_channel(channel) {}
    Expected<void> watch(const std::string&) override { return {}; }
    std::optional<WatchEvent> receive() override { return m_channel.receive(); }
    std::optional<WatchEvent> receive_for(std::chrono::milliseconds timeout) override {
        return m_channel.receive_for(timeout);
    }

private:
    platform::Channel<WatchEvent>& m_channel;
};

TEST(WatchLoopThreads, AQuietPeriodEndsABatchOnlyAfterTheLastEvent) {
    platform::Channel<WatchEvent> channel;
    ChannelWatcher watcher(channel);
    std::atomic<std::chrono::steady_clock::rep> last_send{0};
    std::thread producer([&] {
        // Events closer together than the quiet period: one batch.
        for (const char* path : {"/p/1", "/p/2", "/p/3", "/p/4"}) {
            // Taken before the send: the loop's quiet period starts once it has
            // the event, which is never earlier than this.
            last_send = std::chrono::steady_clock::now().time_since_epoch().count();
            channel.send(WatchEvent{{path}, {}});
            std::this_thread::sleep_for(20ms);
        }
        std::this_thread::sleep_for(3 * kQuietPeriod);
        channel.send(WatchEvent{{"/p/5"}, {}});
        channel.close();
    });
    auto no_error = [](const std::string& error) { ADD_FAILURE() << error; };
    ChangeSet changes;
    ASSERT_TRUE(gather_batch(watcher, changes, kQuietPeriod, no_error));
    const auto ended = std::chrono::steady_clock::now().time_since_epoch().count();
    EXPECT_THAT(changes, ElementsAre("/p/1", "/p/2", "/p/3", "/p/4"));
    EXPECT_GE(std::chrono::steady_clock::duration(ended - last_send.load()), kQuietPeriod);

    changes.clear();
    ASSERT_TRUE(gather_batch(watcher, changes, kQuietPeriod, no_error));
    EXPECT_THAT(changes, ElementsAre("/p/5"));
    EXPECT_FALSE(gather_batch(watcher, changes, kQuietPeriod, no_error));  // ended
    producer.join();
}

// The inotify watcher, whose events end once a rerun has happened.
class EndingAfterRerun final : public Watcher {
public:
    EndingAfterRerun(std::unique_ptr<Watcher> inner, const bool& done) : m_inner(std::move(inner)), m_done(done) {}
    Expected<void> watch(const std::string& dir) override { return m_inner->watch(dir); }
    std::optional<WatchEvent> receive() override { return m_done ? std::nullopt : m_inner->receive(); }
    std::optional<WatchEvent> receive_for(std::chrono::milliseconds timeout) override {
        return m_done ? std::nullopt : m_inner->receive_for(timeout);
    }

private:
    std::unique_ptr<Watcher> m_inner;
    const bool& m_done;
};

TEST(WatchLoopThreads, TheInotifyWatcherDrivesARerunOfTheChangedTestFile) {
    test::TempDir dir;
    dir.write("tests/test_a.py", "");
    dir.write("tests/pkg/test_b.py", "");
    const Settings settings = settings_from_config(dir.path(), std::nullopt, {});
    bool done = false;
    std::vector<Rerun> reruns;
    WatchLoopHooks hooks;
    hooks.start_watcher = [&]() -> Expected<std::unique_ptr<Watcher>> {
        Expected<std::unique_ptr<Watcher>> real = start_file_watcher();
        if (!real) return real;
        return std::unique_ptr<Watcher>(new EndingAfterRerun(std::move(real).value(), done));
    };
    hooks.rerun = [&](const std::vector<std::string>& files, const std::vector<std::string>& purge) {
        reruns.push_back({files, purge});
        done = true;
    };
    hooks.message = [&](std::string_view text) {
        // Watching has begun: change a file below the root, through a link.
        if (text == kWatching && reruns.empty()) {
            std::filesystem::create_directory_symlink(dir / "tests/pkg", dir / "tests/via");
            dir.write("tests/pkg/__pycache__/test_b.pyc", "");
            dir.write("tests/via/test_b.py", "def test_b():\n    pass\n");
        }
    };
    // The root is a file: its directory is watched.
    EXPECT_EQ(watch_loop({dir / "tests/test_a.py"}, settings, hooks), 0);
    EXPECT_THAT(reruns, ElementsAre(IsRerun(Paths{dir / "tests/pkg/test_b.py"}, Paths{dir / "tests/pkg/test_b.py"})));
}

}  // namespace
}  // namespace vorn
