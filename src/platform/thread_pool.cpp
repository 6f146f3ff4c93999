// The data-parallel pool: pthreads with large stacks waiting on one queue of
// jobs. A job is one parallel_for call; its indices are claimed one at a time
// with an atomic counter, so a slow item never holds up a whole slice. The
// caller claims indices of its own job like any worker and then waits only
// for indices that other threads have already claimed and are running, which
// is why nested calls cannot deadlock.
#include "platform/thread_pool.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <mutex>
#include <string>

#include "platform/check.h"
#include "platform/startup.h"

namespace vorn::platform {

namespace {

constexpr std::size_t kStackSize = 16 * 1024 * 1024;
// Larger than one page so that a deep frame cannot jump over the guard
// unnoticed and the overflow report stays reliable.
constexpr std::size_t kGuardSize = 64 * 1024;

struct Job {
    const std::function<void(std::size_t)>* body;
    std::size_t count;
    std::atomic<std::size_t> next{0};
    std::size_t done = 0;   // under the pool mutex
    std::size_t users = 0;  // workers holding a pointer to this job; under the mutex
};

// Runs claimed indices until none is left; returns how many ran here.
std::size_t run_indices(Job& job) {
    std::size_t ran = 0;
    while (true) {
        std::size_t i = job.next.fetch_add(1, std::memory_order_relaxed);
        if (i >= job.count) return ran;
        try {
            (*job.body)(i);
        } catch (const std::exception& e) {
            invariant_failure(std::string("a parallel task threw an exception: ") + e.what());
        } catch (...) {
            invariant_failure("a parallel task threw an exception");
        }
        ++ran;
    }
}

}  // namespace

struct ThreadPool::Impl {
    std::size_t size = 1;
    std::mutex mutex;
    std::condition_variable work_ready;
    std::condition_variable job_finished;
    std::deque<Job*> jobs;  // jobs that may still have unclaimed indices
    std::vector<pthread_t> threads;
    bool stopping = false;

    void forget(Job* job) {
        auto it = std::find(jobs.begin(), jobs.end(), job);
        if (it != jobs.end()) jobs.erase(it);
    }

    void worker_loop() {
        std::unique_lock lock(mutex);
        while (true) {
            work_ready.wait(lock, [&] { return stopping || !jobs.empty(); });
            if (stopping) return;
            Job* job = jobs.front();
            if (job->next.load(std::memory_order_relaxed) >= job->count) {
                jobs.pop_front();  // fully claimed; its owner waits for the rest
                continue;
            }
            ++job->users;
            lock.unlock();
            std::size_t ran = run_indices(*job);
            lock.lock();
            forget(job);
            job->done += ran;
            --job->users;
            if (job->users == 0) job_finished.notify_all();
        }
    }

    static void* thread_main(void* arg) {
        auto* self = static_cast<Impl*>(arg);
        ThreadSignalStack signal_stack;
        self->worker_loop();
        return nullptr;
    }
};

std::size_t available_cpus() {
    // Large enough for machines beyond CPU_SETSIZE; grown when the kernel asks.
    for (int cpus = 1024; cpus <= 1 << 20; cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (!set) break;
        std::size_t bytes = CPU_ALLOC_SIZE(cpus);
        int rc = ::sched_getaffinity(0, bytes, set);
        int count = rc == 0 ? CPU_COUNT_S(bytes, set) : 0;
        CPU_FREE(set);
        if (rc == 0) return std::max(count, 1);
        if (errno != EINVAL) break;
    }
    long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<std::size_t>(online) : 1;
}

std::size_t pool_size_for(const char* num_threads, std::size_t cpus) {
    if (!num_threads) return cpus;
    const char* p = num_threads;
    if (*p == '+') ++p;
    if (*p == '\0') return cpus;
    std::size_t value = 0;
    for (; *p; ++p) {
        if (*p < '0' || *p > '9') return cpus;
        std::size_t digit = static_cast<std::size_t>(*p - '0');
        if (value > (SIZE_MAX - digit) / 10) return cpus;
        value = value * 10 + digit;
    }
    return value > 0 ? value : cpus;
}

ThreadPool& ThreadPool::global() {
    // Never destroyed: its threads may still wait on the queue while the
    // process exits, and must not find it gone.
    static ThreadPool* pool = new ThreadPool(pool_size_for(std::getenv("VORN_NUM_THREADS"), available_cpus()));
    return *pool;
}

ThreadPool::ThreadPool(std::size_t threads) : m_impl(new Impl) {
    m_impl->size = std::max<std::size_t>(threads, 1);
    pthread_attr_t attr;
    ::pthread_attr_init(&attr);
    ::pthread_attr_setstacksize(&attr, kStackSize);
    ::pthread_attr_setguardsize(&attr, kGuardSize);
    for (std::size_t i = 1; i < m_impl->size; ++i) {
        pthread_t thread;
        if (::pthread_create(&thread, &attr, &Impl::thread_main, m_impl) != 0) {
            invariant_failure("failed to spawn thread");
        }
        std::string name = "vorn-pool-" + std::to_string(i);
        ::pthread_setname_np(thread, name.substr(0, 15).c_str());
        m_impl->threads.push_back(thread);
    }
    ::pthread_attr_destroy(&attr);
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->stopping = true;
    }
    m_impl->work_ready.notify_all();
    for (pthread_t thread : m_impl->threads) ::pthread_join(thread, nullptr);
    delete m_impl;
}

std::size_t ThreadPool::size() const { return m_impl->size; }

void ThreadPool::parallel_for(std::size_t count, const std::function<void(std::size_t)>& body) {
    if (count == 0) return;
    Job job;
    job.body = &body;
    job.count = count;
    bool shared = count > 1 && !m_impl->threads.empty();
    if (shared) {
        std::lock_guard lock(m_impl->mutex);
        m_impl->jobs.push_back(&job);
    }
    if (shared) m_impl->work_ready.notify_all();
    std::size_t ran = run_indices(job);
    if (!shared) return;
    std::unique_lock lock(m_impl->mutex);
    m_impl->forget(&job);
    job.done += ran;
    // Every index is claimed by now; wait for the threads still running theirs.
    m_impl->job_finished.wait(lock, [&] { return job.users == 0; });
    VORN_CHECK(job.done == count, "every index of a parallel loop runs exactly once");
}

}  // namespace vorn::platform
