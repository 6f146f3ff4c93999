// Background interpreter questions: each asked once from any thread, run side
// by side up to the limit and no further, names of one package together, and
// only the answers to the questions asked are kept.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "collector/interpreter_answers.h"
#include "collector_test_util.h"

namespace vorn::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

TEST(InterpreterAnswers, EachQuestionOnceFromAnyThread) {
    TempDir dir;
    // "good" imports; everything else does not; the facts come from the query.
    const std::string python = write_fake_python(
        dir / "python",
        "case \"$3\" in *good*) echo '{\"good\": true}';; \"\") echo '{\"path\": [\"/p\"], \"version\": [3, 9, 1]}';;"
        " *) printf '{\"%s\": false}\\n' \"$(echo \"$3\" | tr -d '[]\"')\";; esac");
    TextMap<bool> cache;
    {
        InterpreterAnswers answers(python, 4);
        std::thread other([&] {
            answers.ask_imports({"good", "bad"});
            answers.ask_facts();
        });
        answers.ask_imports({"bad", "good", "ugly"});
        answers.ask_facts();
        other.join();
        const InterpreterFacts facts = answers.facts();
        EXPECT_EQ(facts.version, (PythonVersion{3, 9, 1}));
        EXPECT_THAT(facts.sys_path, testing::Optional(ElementsAre("/p")));
        answers.take_import_answers(cache);
    }
    EXPECT_EQ(cache, (TextMap<bool>{{"good", true}, {"bad", false}, {"ugly", false}}));
    const std::string probe(kImportorskipProbe);
    EXPECT_THAT(fake_python_calls(python),
                UnorderedElementsAre(ElementsAre("-c", probe, "[\"good\"]"), ElementsAre("-c", probe, "[\"bad\"]"),
                                     ElementsAre("-c", probe, "[\"ugly\"]"),
                                     ElementsAre("-c", std::string(kInterpreterQuery))));
}

// Three probes that each wait until all three have started: they can only
// all answer when they run side by side. Should they run one after another,
// each gives up after ten seconds without an answer.
TEST(InterpreterAnswers, ProbesRunSideBySide) {
    TempDir dir;
    const std::string started = dir / "started";
    make_dirs(started);
    const std::string python = write_fake_python(
        dir / "python", "touch \"" + started + "/$$\"\n"
                        "i=0\n"
                        "while [ \"$(ls \"" + started + "\" | wc -l)\" -lt 3 ]; do\n"
                        "  i=$((i + 1)); [ $i -gt 1000 ] && exit 1; sleep 0.01\n"
                        "done\n"
                        "printf '{\"%s\": true}\\n' \"$(echo \"$3\" | tr -d '[]\"')\"");
    TextMap<bool> cache;
    InterpreterAnswers answers(python, 3);
    answers.ask_imports({"a", "b", "c"});
    answers.take_import_answers(cache);
    EXPECT_EQ(cache, (TextMap<bool>{{"a", true}, {"b", true}, {"c", true}}));
}

// With a limit of one, a probe never starts while another runs: each holds
// a directory that a second one could not make.
TEST(InterpreterAnswers, NoMoreAtOnceThanTheLimit) {
    TempDir dir;
    const std::string running = dir / "running";
    const std::string python = write_fake_python(
        dir / "python", "mkdir \"" + running + "\" || touch \"" + dir.path() + "/overlapped\"\n"
                        "sleep 0.05\n"
                        "rmdir \"" + running + "\"\n"
                        "echo '{\"x\": true}'");
    TextMap<bool> cache;
    InterpreterAnswers answers(python, 1);
    answers.ask_imports({"x", "y", "z", "w"});
    answers.take_import_answers(cache);
    EXPECT_EQ(cache, (TextMap<bool>{{"x", true}}));  // the others were not answered
    EXPECT_FALSE(std::filesystem::exists(dir / "overlapped"));
    EXPECT_THAT(fake_python_calls(python), testing::SizeIs(4));
}

// Importing a.b imports a first: names of one package waiting together go
// to one interpreter, and each gets its own answer.
TEST(InterpreterAnswers, ModulesOfOnePackageShareAnInterpreter) {
    TempDir dir;
    const std::string python =
        write_fake_python(dir / "python", "echo '{\"a\": true, \"a.x\": false, \"a.y\": true, \"b\": true}'");
    TextMap<bool> cache;
    InterpreterAnswers answers(python, 1);
    answers.ask_imports({"a", "b", "a.x", "ab", "a.y"});
    answers.take_import_answers(cache);
    EXPECT_EQ(cache, (TextMap<bool>{{"a", true}, {"a.x", false}, {"a.y", true}, {"b", true}}));
    const std::string probe(kImportorskipProbe);
    EXPECT_THAT(fake_python_calls(python),
                UnorderedElementsAre(ElementsAre("-c", probe, "[\"a\",\"a.x\",\"a.y\"]"),
                                     ElementsAre("-c", probe, "[\"b\"]"), ElementsAre("-c", probe, "[\"ab\"]")));
}

TEST(InterpreterAnswers, NothingAskedNothingStarted) {
    TempDir dir;
    const std::string python = write_fake_python(dir / "python", "exit 0");
    TextMap<bool> cache;
    {
        InterpreterAnswers answers(python, 2);
        answers.ask_imports({});
        answers.take_import_answers(cache);
    }
    EXPECT_THAT(cache, IsEmpty());
    EXPECT_THAT(fake_python_calls(python), IsEmpty());
}

TEST(InterpreterAnswers, MissingInterpreter) {
    TempDir dir;
    TextMap<bool> cache;
    InterpreterAnswers answers(dir / "no-python", 2);
    answers.ask_imports({"numpy"});
    answers.take_import_answers(cache);
    EXPECT_THAT(cache, IsEmpty());
    EXPECT_FALSE(answers.facts().version);
}

}  // namespace
}  // namespace vorn::test
