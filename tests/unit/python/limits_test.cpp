// Deep and huge input gives a tree or a syntax error, never a crash: every
// case runs on a thread with a 512 KiB stack (more under sanitizers, whose
// frames are larger), far less than the 8 MiB of a default thread.
#include <gtest/gtest.h>
#include <pthread.h>

#include <string>

#include "python/parser.h"

namespace vorn::python {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// 16u << 20 bytes is 16 MiB, room for the larger instrumented frames while staying a fixed bound.
constexpr size_t kThreadStack = 16u << 20;
#else
// 512u << 10 bytes is 512 KiB; a parser that used a stack frame for each level of the 100,000-deep
// inputs below would overflow it and bring down the test process rather than fail one expectation.
constexpr size_t kThreadStack = 512u << 10;
#endif

// What the worker thread hands back: whether a module was produced, and the error message when it
// was not, left empty on success.
struct Outcome {
    bool parsed = false;
    std::string message;
};

// Parses `text` on a fresh thread with a small stack.
Outcome parse_on_small_stack(const std::string& text) {
    // Lives on the calling thread's stack and reaches the worker through the void* argument;
    // pthread_join below orders the worker's writes before outcome is read and returned.
    struct Job {
        // A pointer to the caller's string, which stays alive until the join, so the
        // megabyte-sized inputs are not duplicated for the thread.
        const std::string* text;
        Outcome outcome;
    } job{&text, {}};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // The only attribute changed from the pthread defaults; it is what makes every case run under
    // the small bound.
    pthread_attr_setstacksize(&attr, kThreadStack);
    pthread_t thread;
    // A lambda without captures converts to the plain function pointer pthread_create takes, so
    // all state has to travel through the Job pointer.
    auto body = [](void* p) -> void* {
        auto* j = static_cast<Job*>(p);
        auto result = parse_python_module(*j->text);
        j->outcome.parsed = result.has_value();
        // Only a failure writes a message. If pthread_create fails the outcome stays parsed false
        // with an empty message, which the non-empty check in the first test reports instead of
        // counting it as a refusal.
        if (!result) j->outcome.message = result.error().message;
        return nullptr;
    };
    // EXPECT rather than ASSERT, since gtest's ASSERT macros can only be used in functions
    // returning void.
    EXPECT_EQ(pthread_create(&thread, &attr, body, &job), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    return job.outcome;
}

// Concatenates n copies of s, reserving the full size first so the 100,000-copy inputs are built
// without repeated growth; n is expected to be non-negative.
std::string repeat(std::string_view s, int n) {
    std::string out;
    out.reserve(s.size() * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Wraps inner in n openers and n closers as the right side of an assignment; nested("[", "", "]",
// 2) gives "x = [[]]\n".
std::string nested(std::string_view open, std::string_view inner, std::string_view close, int n) {
    return "x = " + repeat(open, n) + std::string(inner) + repeat(close, n) + "\n";
}

// Each input must end as a failed parse carrying a message, checked on the small stack. Some are
// valid Python that is refused for depth or size alone, such as the 100,000 chained +; others,
// like the unclosed brackets and patterns, are invalid in any case, so both kinds only check the
// outcome, not the wording.
TEST(Limits, HugeInputIsAnErrorNotACrash) {
    struct Case {
        const char* what;
        std::string text;
    };
    std::string ifs;
    // Line i is indented by i spaces, so each if opens a block one level deeper than the last;
    // pass at 5,000 spaces is the body of the innermost one.
    for (int i = 0; i < 5000; ++i) ifs += std::string(static_cast<size_t>(i), ' ') + "if x:\n";
    ifs += std::string(5000, ' ') + "pass\n";
    const Case cases[] = {
        {"100,000 opening brackets", repeat("(", 100000)},
        {"5,000 nested ifs", ifs},
        {"100,000 chained +", "x = " + repeat("a + ", 100000) + "a\n"},
        {"1 MB one-line expression", "x = " + repeat("1-", 500000) + "1\n"},
        {"100,000 unary minus", "x = " + repeat("-", 100000) + "1\n"},
        {"100,000 not", "x = " + repeat("not ", 100000) + "1\n"},
        {"100,000 lambdas", "x = " + repeat("lambda: ", 100000) + "1\n"},
        {"100,000 conditionals", "x = " + repeat("1 if 1 else ", 100000) + "1\n"},
        {"100,000 powers", "x = " + repeat("2 ** ", 100000) + "1\n"},
        {"100,000 attributes", "x = a" + repeat(".b", 100000) + "\n"},
        {"100,000 calls", "x = f" + repeat("()", 100000) + "\n"},
        {"100,000 awaits", "x = " + repeat("await ", 100000) + "1\n"},
        {"100,000 starred targets", repeat("*", 100000) + "a = b\n"},
        {"nested f-strings", nested("f'{", "1", "}'", 1000)},
        {"nested patterns", "match x:\n    case " + repeat("[", 100000) + "\n"},
    };
    for (const Case& c : cases) {
        Outcome o = parse_on_small_stack(c.text);
        EXPECT_FALSE(o.parsed) << c.what;
        // A non-empty message shows the worker ran and produced an error, not just the default
        // Outcome.
        EXPECT_FALSE(o.message.empty()) << c.what;
    }
}

// The counterpart: depths CPython itself accepts must still parse here on the same small stack, so
// any limit the parser applies has to sit above these counts.
TEST(Limits, NestingCPythonAcceptsParses) {
    struct Case {
        const char* what;
        std::string text;
    };
    std::string ifs;
    // 99 nested if blocks with the 199-parenthesis assignment at the innermost level, so block
    // depth and bracket depth add up in a single parse.
    for (int i = 0; i < 99; ++i) ifs += std::string(static_cast<size_t>(i), ' ') + "if x:\n";
    ifs += std::string(99, ' ') + nested("(", "x", ")", 199);
    const Case cases[] = {
        {"199 parentheses", nested("(", "1", ")", 199)},
        {"199 negated parentheses", nested("-(", "1", ")", 199)},
        {"199 lists", nested("[", "", "]", 199)},
        {"199 dicts", nested("{1: ", "1", "}", 199)},
        {"199 calls", nested("f(", "", ")", 199)},
        {"199 subscripts", nested("a[", "1", "]", 199)},
        {"199 lambdas in parentheses", nested("(lambda: ", "1", ")", 199)},
        {"199 generator expressions", nested("(x for x in ", "y", ")", 199)},
        {"99 nested blocks around 199 parentheses", ifs},
        {"1,000 unary minus", "x = " + repeat("-", 1000) + "1\n"},
        {"9,000 chained +", "x = " + repeat("a + ", 9000) + "a\n"},
        {"9,000 attributes", "x = a" + repeat(".b", 9000) + "\n"},
        {"100 nested f-strings", nested("f'{", "1", "}'", 100)},
        {"300,000 list elements", "x = [" + repeat("1, ", 300000) + "]\n"},
    };
    for (const Case& c : cases) {
        Outcome o = parse_on_small_stack(c.text);
        // The message is streamed so a refused case shows which error the parser gave.
        EXPECT_TRUE(o.parsed) << c.what << ": " << o.message;
    }
}

}  // namespace
}  // namespace vorn::python
