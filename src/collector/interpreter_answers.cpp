// Background interpreter questions. Worker threads start as questions come,
// up to the limit, and end when none is left waiting; each question is one
// interpreter run from start to end on its worker. The facts go to the front
// of the queue: discovery waits for them, and they take one interpreter
// start, where an import may take seconds.
#include "collector/interpreter_answers.h"

#include <algorithm>
#include <exception>
#include <string_view>

#include "platform/check.h"

namespace vorn {
namespace {

std::string_view top_level_package(std::string_view module) { return module.substr(0, module.find('.')); }

}  // namespace

InterpreterAnswers::InterpreterAnswers(std::string python, std::size_t max_interpreters)
    : m_python(std::move(python)), m_max_interpreters(max_interpreters == 0 ? 1 : max_interpreters) {}

InterpreterAnswers::~InterpreterAnswers() {
    std::vector<std::thread> threads;
    {
        std::unique_lock lock(m_mutex);
        m_closing = true;
        m_queue.clear();
        threads = std::move(m_threads);
    }
    for (std::thread& thread : threads) thread.join();
}

void InterpreterAnswers::start_worker(std::unique_lock<std::mutex>& lock) {
    (void)lock;  // held by the caller
    if (m_closing || m_working >= m_max_interpreters) return;
    ++m_working;
    try {
        m_threads.emplace_back([this] { work(); });
    } catch (const std::exception& e) {
        invariant_failure(std::string("failed to spawn thread: ") + e.what());
    }
}

void InterpreterAnswers::work() {
    std::unique_lock lock(m_mutex);
    while (!m_queue.empty()) {
        const Question question = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        // Only a bug or exhausted memory throws here, and the main thread
        // would wait for this answer for ever.
        try {
            if (question.facts) {
                InterpreterFacts facts = query_interpreter(m_python);
                lock.lock();
                m_facts = std::move(facts);
            } else {
                const auto answers = run_importorskip_probe(m_python, question.modules);
                lock.lock();
                // The last answer about each name asked; whatever else the
                // interpreter printed is not what it was asked.
                for (const std::string& module : question.modules) {
                    if (!answers) break;
                    for (auto it = answers->rbegin(); it != answers->rend(); ++it) {
                        if (it->first != module) continue;
                        m_import_answers.emplace_back(module, it->second);
                        break;
                    }
                }
                m_imports_unanswered -= question.modules.size();
            }
        } catch (const std::exception& e) {
            invariant_failure(std::string("interpreter question failed: ") + e.what());
        }
        m_answered.notify_all();
    }
    --m_working;
}

void InterpreterAnswers::ask_facts() {
    std::unique_lock lock(m_mutex);
    if (m_facts_asked) return;
    m_facts_asked = true;
    m_queue.push_front(Question{true, {}});
    start_worker(lock);
}

void InterpreterAnswers::ask_imports(const std::vector<std::string>& names) {
    std::unique_lock lock(m_mutex);
    for (const std::string& name : names) {
        if (!m_asked_imports.insert(name).second) continue;
        ++m_imports_unanswered;
        const auto same_package = std::find_if(m_queue.begin(), m_queue.end(), [&](const Question& queued) {
            return !queued.facts && top_level_package(queued.modules.front()) == top_level_package(name);
        });
        if (same_package != m_queue.end()) {
            same_package->modules.push_back(name);
            continue;
        }
        m_queue.push_back(Question{false, {name}});
        start_worker(lock);
    }
}

InterpreterFacts InterpreterAnswers::facts() {
    ask_facts();
    std::unique_lock lock(m_mutex);
    m_answered.wait(lock, [this] { return m_facts.has_value(); });
    return *m_facts;
}

void InterpreterAnswers::take_import_answers(TextMap<bool>& cache) {
    std::unique_lock lock(m_mutex);
    m_answered.wait(lock, [this] { return m_imports_unanswered == 0; });
    for (auto& [name, importable] : m_import_answers) cache.insert_or_assign(std::move(name), importable);
    m_import_answers.clear();
}

void ask_module_questions(InterpreterAnswers& answers, const ModuleInfo& module) {
    std::vector<std::string> names = module.importorskip_names;
    for (const GuardedDefinitions& guard : module.guarded) {
        if (guard.kind == GuardKind::ImportGuard) names.push_back(guard.tested);
    }
    if (module.reads_version || !names.empty()) answers.ask_facts();
    if (!names.empty()) answers.ask_imports(names);
}

}  // namespace vorn
