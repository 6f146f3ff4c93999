// The questions one collection puts to its probe interpreter, asked in the
// background so that the answers are ready when discovery needs them: the
// interpreter's facts (search path and version, from one interpreter), and
// which modules import, one interpreter per top-level package with several
// running at once, so that the wait is close to the slowest single import
// instead of the sum of them all. The parse tasks ask as each file is read; the main
// thread takes the answers, waiting for those still under way.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "collector/module_info.h"
#include "collector/probes.h"
#include "params/text_map.h"

namespace vorn {

class InterpreterAnswers {
public:
    // At most `max_interpreters` (at least one) run at a time.
    InterpreterAnswers(std::string python, std::size_t max_interpreters);
    // Waits for the questions under way; those not started are dropped.
    ~InterpreterAnswers();
    InterpreterAnswers(const InterpreterAnswers&) = delete;
    InterpreterAnswers& operator=(const InterpreterAnswers&) = delete;

    // Any thread. The facts are asked once; each module name once, beside
    // the names of its top-level package not asked yet.
    void ask_facts();
    void ask_imports(const std::vector<std::string>& names);

    // Main thread. The facts, asked first when nobody has; waits for them.
    InterpreterFacts facts();
    // Waits for every import question asked so far and stores the answers in
    // `cache`. A name whose interpreter gave no usable answer stays out.
    void take_import_answers(TextMap<bool>& cache);

private:
    struct Question {
        bool facts = false;
        // When not `facts`: modules of one top-level package, asked of one
        // interpreter, since importing a.b imports a first anyway.
        std::vector<std::string> modules;
    };

    void start_worker(std::unique_lock<std::mutex>& lock);
    void work();

    const std::string m_python;
    const std::size_t m_max_interpreters;
    std::mutex m_mutex;
    std::condition_variable m_answered;
    std::deque<Question> m_queue;
    bool m_facts_asked = false;
    std::optional<InterpreterFacts> m_facts;  // once answered
    TextSet m_asked_imports;
    std::size_t m_imports_unanswered = 0;
    std::vector<std::pair<std::string, bool>> m_import_answers;  // in the order answered
    std::size_t m_working = 0;
    bool m_closing = false;
    std::vector<std::thread> m_threads;
};

// The questions a module's records raise: the facts when it tests the
// interpreter's version; the importorskip modules and those its import
// guards test, with the facts beside them (they cost no extra wait while
// the imports are asked anyway, and module resolution wants the path).
void ask_module_questions(InterpreterAnswers& answers, const ModuleInfo& module);

}  // namespace vorn
