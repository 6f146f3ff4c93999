// The watch loop driven by a scripted watcher (events, quiet periods, the end
// of events) over a real tree, with the reruns and messages recorded: start-up
// and the roots it watches (with the walk's directory rule as the filter), the
// configuration file watched and its changes reported, batches and their
// reruns, the purge list carried across batches and emptied by a rerun, what
// reruns nothing, error events. Then the quiet period measured on a real
// channel fed by another thread, and the loop on the real inotify watcher:
// links keep their paths, excluded directories stay unwatched, a replaced
// root is watched again.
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

// Runs with the current directory in `dir`, restored afterwards.
class InDirectory {
public:
    explicit InDirectory(const std::string& dir) : m_old(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~InDirectory() { std::filesystem::current_path(m_old); }

private:
    std::filesystem::path m_old;
};

// One step of a script: an event, or (none) a quiet period that passes.
using Step = std::optional<WatchEvent>;
Step change(std::vector<std::string> paths) { return WatchEvent{std::move(paths), {}}; }
Step error(std::string text) { return WatchEvent{{}, std::move(text)}; }
constexpr std::nullopt_t pause = std::nullopt;

// Plays its script; events end with the script.
class ScriptedWatcher final : public Watcher {
public:
    ScriptedWatcher(std::deque<Step> script, std::vector<std::string>& watched, std::set<std::string> failing,
                    platform::WatchDirFilter& filter)
        : m_script(std::move(script)), m_watched(watched), m_failing(std::move(failing)), m_filter(filter) {}

    Expected<void> watch(const std::string& dir, const platform::WatchDirFilter& filter) override {
        m_watched.push_back(dir);
        m_filter = filter;
        if (m_failing.count(dir)) return unexpected(std::string("No such file or directory (os error 2)"));
        return {};
    }
    Expected<void> watch_file(const std::string& file) override {
        m_watched.push_back("file " + file);
        if (m_failing.count(file)) return unexpected(std::string("Permission denied (os error 13)"));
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
    platform::WatchDirFilter& m_filter;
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
            return std::unique_ptr<Watcher>(
                new ScriptedWatcher(std::move(script), m_watched, std::move(failing), m_filter));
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
    platform::WatchDirFilter m_filter;  // the one given with the last watch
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
    InDirectory here(m_dir.path());
    EXPECT_EQ(run({}, {m_dir / "tests/test_a.py", "missing", "src/../src/"}, {m_dir / "missing"}), 0);
    // Absolute as the walk makes its roots; the messages name them as given.
    EXPECT_THAT(m_watched, ElementsAre(m_dir / "tests", m_dir / "missing", m_dir / "src"));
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

// The filter the watcher gets is the walk's directory rule (norecursedirs,
// virtual environments) plus the tool directories; the root itself is never
// asked about.
TEST_F(WatchLoop, TheWatcherSkipsWhatTheWalkSkips) {
    m_settings = settings_from_config(m_dir.path(), std::nullopt, {{"norecursedirs", {".*", "build", "legacy"}}});
    file("env2/pyvenv.cfg");
    EXPECT_EQ(run({}), 0);
    ASSERT_TRUE(m_filter);
    struct Case {
        std::string dir;
        bool watched;
    } cases[] = {
        {m_dir / "tests", true},          {m_dir / "tests/sub", true},     {m_dir / "src/pkg", true},
        {m_dir / "tests/.venv", false},   {m_dir / ".git", false},         {m_dir / "build", false},
        {m_dir / "tests/legacy", false},  {m_dir / "env2", false},         {m_dir / "tests/__pycache__", false},
        {m_dir / "target", false},        {m_dir / "venv", true},  // not in this norecursedirs, no marker
    };
    for (const Case& c : cases) EXPECT_EQ(m_filter(c.dir), c.watched) << c.dir;
}

// What the watcher saw before a directory came to be refused (a virtual
// environment made while watching) or below it reruns nothing either.
TEST_F(WatchLoop, SavesWhereTheWalkDoesNotGoReRunNothing) {
    m_settings = settings_from_config(m_dir.path(), std::nullopt, {{"norecursedirs", {".*", "build", "legacy"}}});
    const std::string a = file("tests/test_a.py");
    file("env2/pyvenv.cfg");
    const std::vector<std::string> skipped = {
        file(".venv/lib/python3/site-packages/pkg/tests/test_core.py"), file("build/lib/test_b.py"),
        file("tests/legacy/test_l.py"), file("env2/lib/tests/test_v.py"), file("tests/.hidden/test_h.py")};
    std::vector<std::string> batch = skipped;
    batch.push_back(a);
    EXPECT_EQ(run({change(skipped), pause, change(batch), pause}), 0);
    EXPECT_THAT(m_reruns, ElementsAre(IsRerun(Paths{a}, Paths{a})));
}

TEST_F(WatchLoop, AChangedConfigurationFileIsReportedAndNotApplied) {
    const std::string ini = file("pytest.ini");
    const std::string a = file("tests/test_a.py");
    m_settings = settings_from_config(m_dir.path(), ini, {});
    EXPECT_EQ(run({change({ini}), change({ini}), pause, change({a, ini}), pause, change({a}), pause},
                  {m_dir / "tests"}),
              0);
    EXPECT_THAT(m_watched, ElementsAre(m_dir / "tests", "file " + ini));
    const std::string warning = "vorn: warning: " + ini + " changed; restart vorn to apply it\n";
    // Once a batch, before its rerun; the rerun goes on with the Settings of the first run.
    EXPECT_THAT(m_messages, ElementsAre(kWatching, warning, warning,
                                        "vorn: change detected in 1 test file(s); rerunning\n", "(rerun)", kWatching,
                                        "vorn: change detected in 1 test file(s); rerunning\n", "(rerun)", kWatching));

    m_messages.clear();
    EXPECT_EQ(run({}, {m_dir / "tests"}, {ini}), 0);
    EXPECT_THAT(m_messages,
                ElementsAre("vorn: cannot watch " + ini + ": Permission denied (os error 13)\n", kWatching));
}

// The loop's events come from a channel that another thread feeds.
class ChannelWatcher final : public Watcher {
public:
    explicit ChannelWatcher(platform::Channel<WatchEvent>& channel) : m_channel(channel) {}
    Expected<void> watch(const std::string&, const platform::WatchDirFilter&) override { return {}; }
    Expected<void> watch_file(const std::string&) override { return {}; }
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

// The inotify watcher, whose events end once `stop` is set, or (a failure)
// when none comes for kPatience.
class BoundedWatcher final : public Watcher {
public:
    BoundedWatcher(std::unique_ptr<Watcher> inner, const bool& stop) : m_inner(std::move(inner)), m_stop(stop) {}
    Expected<void> watch(const std::string& dir, const platform::WatchDirFilter& filter) override {
        return m_inner->watch(dir, filter);
    }
    Expected<void> watch_file(const std::string& file) override { return m_inner->watch_file(file); }
    std::optional<WatchEvent> receive() override {
        if (m_stop) return std::nullopt;
        std::optional<WatchEvent> event = m_inner->receive_for(kPatience);
        if (!event) ADD_FAILURE() << "no event within " << kPatience.count() << " ms";
        return event;
    }
    std::optional<WatchEvent> receive_for(std::chrono::milliseconds timeout) override {
        return m_stop ? std::nullopt : m_inner->receive_for(timeout);
    }

private:
    static constexpr std::chrono::milliseconds kPatience{30'000};
    std::unique_ptr<Watcher> m_inner;
    const bool& m_stop;
};

// The loop on the inotify watcher. Each time it starts waiting for changes,
// `act` is given the reruns so far and changes the tree; it says false once
// the loop has done what it should, which ends the loop's events.
std::vector<Rerun> run_real_loop(const std::vector<std::string>& roots, const Settings& settings,
                                 const std::function<bool(const std::vector<Rerun>&)>& act) {
    bool stop = false;
    std::vector<Rerun> reruns;
    WatchLoopHooks hooks;
    hooks.start_watcher = [&]() -> Expected<std::unique_ptr<Watcher>> {
        Expected<std::unique_ptr<Watcher>> real = start_file_watcher();
        if (!real) return real;
        return std::unique_ptr<Watcher>(new BoundedWatcher(std::move(real).value(), stop));
    };
    hooks.rerun = [&](const std::vector<std::string>& files, const std::vector<std::string>& purge) {
        reruns.push_back({files, purge});
    };
    hooks.message = [&](std::string_view text) {
        if (text == kWatching && !stop) stop = !act(reruns);
    };
    EXPECT_EQ(watch_loop(roots, settings, hooks), 0);
    return reruns;
}

bool rerun_has(const Rerun& rerun, const std::string& path) {
    return std::find(rerun.test_files.begin(), rerun.test_files.end(), path) != rerun.test_files.end();
}

// A file reached through a linked directory keeps the link's path, as the
// walk of a first run names it.
TEST(WatchLoopThreads, TheInotifyWatcherDrivesARerunOfTheChangedTestFile) {
    test::TempDir dir;
    dir.write("tests/test_a.py", "");
    dir.write("tests/pkg/test_b.py", "");
    const Settings settings = settings_from_config(dir.path(), std::nullopt, {});
    // The root is a file: its directory is watched.
    std::vector<Rerun> reruns = run_real_loop({dir / "tests/test_a.py"}, settings, [&](const std::vector<Rerun>& done) {
        if (!done.empty()) return false;
        std::filesystem::create_directory_symlink(dir / "tests/pkg", dir / "tests/via");
        dir.write("tests/pkg/__pycache__/test_b.pyc", "");
        dir.write("tests/via/test_b.py", "def test_b():\n    pass\n");
        return true;
    });
    const Paths both = {dir / "tests/pkg/test_b.py", dir / "tests/via/test_b.py"};
    EXPECT_THAT(reruns, ElementsAre(IsRerun(both, both)));
}

// `mv tests tests_old && cp -r tests_old tests`, as a checkout may do: what
// took the root's place is watched (its files rerun), the old tree no longer.
TEST(WatchLoopThreads, ARootReplacedWhileWatchingIsWatchedAgain) {
    test::TempDir dir;
    dir.write("tests/test_a.py", "");
    dir.write("tests/sub/test_s.py", "");
    const Settings settings = settings_from_config(dir.path(), std::nullopt, {});
    int stage = 0;
    std::vector<Rerun> reruns = run_real_loop({dir / "tests"}, settings, [&](const std::vector<Rerun>& done) {
        if (stage == 0) {
            std::filesystem::rename(dir / "tests", dir / "tests_old");
            test::copy_tree(dir / "tests_old", dir / "tests");
            stage = 1;
        } else if (stage == 1 && !done.empty()) {
            dir.write("tests_old/sub/test_s.py", "x = 1\n");
            dir.write("tests/sub/test_new.py", "");
            stage = 2;
        }
        return done.empty() || !rerun_has(done.back(), dir / "tests/sub/test_new.py");
    });
    ASSERT_GE(reruns.size(), 2u);
    EXPECT_TRUE(rerun_has(reruns.front(), dir / "tests/test_a.py") || rerun_has(reruns.front(), dir / "tests/sub/test_s.py"));
    EXPECT_THAT(reruns.back().test_files, ElementsAre(dir / "tests/sub/test_new.py"));
    for (const Rerun& rerun : reruns) {
        for (const std::string& path : rerun.test_files) EXPECT_TRUE(path.starts_with(dir / "tests/")) << path;
    }
}

// A tree that is mostly a virtual environment: neither watched nor rerun,
// nor a virtual environment made while watching, nor build output.
TEST(WatchLoopThreads, DirectoriesTheWalkSkipsAreNeitherWatchedNorReRun) {
    test::TempDir dir;
    dir.write("tests/test_a.py", "");
    dir.write("tests/.venv/lib/python3/site-packages/pkg/tests/test_core.py", "");
    const Settings settings = settings_from_config(dir.path(), std::nullopt, {});
    std::vector<Rerun> reruns = run_real_loop({dir / "tests"}, settings, [&](const std::vector<Rerun>& done) {
        if (!done.empty()) return false;
        dir.write("tests/.venv/lib/python3/site-packages/pkg/tests/test_core.py", "def test_core():\n    pass\n");
        dir.write("tests/build/lib/test_b.py", "");
        test::make_dirs(dir / "tests/env2");
        dir.write("tests/env2/pyvenv.cfg", "");
        dir.write("tests/env2/lib/tests/test_v.py", "");
        dir.write("tests/test_a.py", "def test_a():\n    pass\n");
        return true;
    });
    EXPECT_THAT(reruns, ElementsAre(IsRerun(Paths{dir / "tests/test_a.py"}, Paths{dir / "tests/test_a.py"})));
}

}  // namespace
}  // namespace vorn
