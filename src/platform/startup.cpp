// Start-up and the fatal-signal handlers. Everything a handler touches is
// either a fixed-size thread-local (static TLS, no lazy initialisation) or a
// plain system call, because handlers run in signal context, and the overflow
// handler on an alternate stack because the thread's own stack is exhausted.
#include "platform/startup.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/process.h"

namespace vorn::platform {

namespace {

// The region whose faults count as a stack overflow of this thread, and the
// thread's name for the report. Zero until a ThreadSignalStack records them.
struct ThreadFacts {
    std::uintptr_t guard_start;
    std::uintptr_t guard_end;
    char name[16];
};
thread_local ThreadFacts t_facts;

std::size_t page_size() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }

void store_name(std::string_view name) {
    size_t n = std::min(name.size(), sizeof t_facts.name - 1);
    std::memcpy(t_facts.name, name.data(), n);
    t_facts.name[n] = '\0';
}

// Where a fault means "this thread ran out of stack". glibc reports the
// stack's low end; whether its guard pages lie just below or just above it
// has varied between versions, so both sides count. The main thread grows on
// demand up to its rlimit, and the kernel keeps a gap of 256 pages below it.
void record_guard_region() {
    pthread_attr_t attr;
    if (::pthread_getattr_np(::pthread_self(), &attr) != 0) return;
    void* low = nullptr;
    size_t size = 0, guard = 0;
    ::pthread_attr_getstack(&attr, &low, &size);
    ::pthread_attr_getguardsize(&attr, &guard);
    ::pthread_attr_destroy(&attr);
    auto base = reinterpret_cast<std::uintptr_t>(low);
    size_t page = page_size();
    bool is_main = ::getpid() == static_cast<pid_t>(::gettid());
    size_t below = is_main ? 256 * page : std::max(guard, page);
    size_t above = is_main ? page : std::max(guard, page);
    t_facts.guard_start = base > below ? base - below : 0;
    t_facts.guard_end = base + above;
}

void append(char*& out, const char* end, std::string_view text) {
    size_t n = std::min(text.size(), static_cast<size_t>(end - out));
    std::memcpy(out, text.data(), n);
    out += n;
}

void on_fatal_signal(int sig, siginfo_t* info, void*) {
    auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    if (t_facts.guard_end != 0 && address >= t_facts.guard_start && address < t_facts.guard_end) {
        char name[16] = {};
        if (t_facts.name[0]) {
            std::memcpy(name, t_facts.name, sizeof name);
        } else {
            ::prctl(PR_GET_NAME, name);  // a thread we did not name ourselves
        }
        char line[128];
        char* out = line;
        const char* end = line + sizeof line;
        append(out, end, "vorn: fatal error: thread '");
        append(out, end, std::string_view(name, ::strnlen(name, sizeof name - 1)));
        append(out, end, "' has overflowed its stack\n");
        ssize_t ignored = ::write(STDERR_FILENO, line, static_cast<size_t>(out - line));
        (void)ignored;
    }
    // End the way the fault would have ended us: re-raised with the default
    // action, it is delivered as soon as this handler returns.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    ::sigaction(sig, &dfl, nullptr);
    ::raise(sig);
}

// Children die with vorn: kill every live one, then end as the signal would
// have ended us (its exit status tells the shell about the interrupt).
void on_interrupt(int sig) {
    kill_children_for_interrupt();
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    ::sigaction(sig, &dfl, nullptr);
    ::raise(sig);
}

void install_handlers() {
    struct sigaction fatal {};
    fatal.sa_sigaction = on_fatal_signal;
    fatal.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&fatal.sa_mask);
    ::sigaction(SIGSEGV, &fatal, nullptr);
    ::sigaction(SIGBUS, &fatal, nullptr);

    ::signal(SIGPIPE, SIG_IGN);

    // Past the file-size limit a write then fails with EFBIG, which the
    // cache writes pass over like any other failed write, instead of the
    // signal ending vorn after the run. Children get the action vorn found.
    struct sigaction file_size {};
    ::sigaction(SIGXFSZ, nullptr, &file_size);
    if (file_size.sa_handler == SIG_DFL) {
        ::signal(SIGXFSZ, SIG_IGN);
        restore_default_in_children(SIGXFSZ);
    }

    for (int sig : {SIGINT, SIGTERM}) {
        struct sigaction old {};
        ::sigaction(sig, nullptr, &old);
        // An interrupt the parent chose to ignore (nohup, a background job)
        // stays ignored.
        if (old.sa_handler == SIG_IGN) continue;
        struct sigaction interrupt {};
        interrupt.sa_handler = on_interrupt;
        sigemptyset(&interrupt.sa_mask);
        ::sigaction(sig, &interrupt, nullptr);
    }
}

}  // namespace

ThreadSignalStack::ThreadSignalStack() {
    record_guard_region();
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
    // Room for the handler's frame and the dynamic linker's first-call work,
    // with a guard page below so that an overflow here faults cleanly too.
    size_t page = page_size();
    size_t usable = std::max<size_t>(64 * 1024, static_cast<size_t>(::sysconf(_SC_SIGSTKSZ)));
    usable = (usable + page - 1) / page * page;
    void* memory = ::mmap(nullptr, usable + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return;  // no report on overflow, nothing worse
    ::mprotect(memory, page, PROT_NONE);
    stack_t ours{};
    ours.ss_sp = static_cast<char*>(memory) + page;
    ours.ss_size = usable;
    if (::sigaltstack(&ours, nullptr) != 0) {
        ::munmap(memory, usable + page);
        return;
    }
    m_memory = memory;
    m_size = usable + page;
}

ThreadSignalStack::~ThreadSignalStack() {
    t_facts.guard_start = t_facts.guard_end = 0;
    if (!m_memory) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    ::sigaltstack(&off, nullptr);
    ::munmap(m_memory, m_size);
}

void set_thread_name(std::string_view name) {
    store_name(name);
    ::pthread_setname_np(::pthread_self(), t_facts.name);
}

int run_with_startup(int argc, char** argv, int (*entry)(int, char**)) {
    // Only our own record: renaming the main thread in the kernel would
    // rename the process in ps, top and pkill as well.
    store_name("main");
    ThreadSignalStack signal_stack;
    install_handlers();
    return entry(argc, argv);
}

}  // namespace vorn::platform
