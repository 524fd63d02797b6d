// Linked into every program, test and shared library of the ThreadSanitizer build, nowhere else.
//
// Qt 6.4 starts a program (QProcess) with a vfork-style clone: the child runs in the parent's memory
// until it execs. ThreadSanitizer does not intercept clone, so the calls the child makes before the
// exec (close, dup2, sigaction, execve, each through one of ThreadSanitizer's interceptors) update the
// parent's own ThreadSanitizer state: afterwards the parent's synchronisation is misread, and a test
// that had started a program reported races on the tasks our worker pool hands out through atomics
// that order them. Later Qt versions start programs with a plain fork under the sanitizers; this
// build does the same: a clone that asks for a vfork-style child (shared memory, the parent
// suspended) becomes a fork, which ThreadSanitizer knows, and a process file descriptor for the
// child when one was asked for. Any other clone goes through as it was asked.

#include <dlfcn.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>

#ifndef CLONE_PIDFD
#define CLONE_PIDFD 0x00001000
#endif

namespace {

using TCloneFunction = int (*)(int (*)(void*), void*, int, void*, ...);

TCloneFunction VforkCloneNext()
{
    static const auto next = reinterpret_cast<TCloneFunction>(dlsym(RTLD_NEXT, "clone"));
    return next;
}

// A vfork-style start of a program: a child sharing the memory, the parent suspended until it execs,
// with at most a process file descriptor besides.
bool VforkCloneStartsAProgram(int flags)
{
    const int shared = CLONE_VM | CLONE_VFORK;
    const int allowed = shared | CLONE_PIDFD | CSIGNAL;
    return (flags & shared) == shared && (flags & ~allowed) == 0 && (flags & CSIGNAL) == SIGCHLD;
}

} // namespace

extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...)
{
    va_list rest;
    va_start(rest, arg);
    auto* parentTid = va_arg(rest, pid_t*);
    void* tls = va_arg(rest, void*);
    auto* childTid = va_arg(rest, pid_t*);
    va_end(rest);

    if (!VforkCloneStartsAProgram(flags)) {
        const TCloneFunction next = VforkCloneNext();
        if (!next) {
            errno = ENOSYS;
            return -1;
        }
        return next(fn, stack, flags, arg, parentTid, tls, childTid);
    }

    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0)
        _exit(fn(arg));
    if ((flags & CLONE_PIDFD) != 0) {
        const long fd = syscall(SYS_pidfd_open, child, 0);
        if (fd < 0) {
            const int error = errno;
            kill(child, SIGKILL);
            while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
            }
            errno = error;
            return -1;
        }
        *reinterpret_cast<int*>(parentTid) = static_cast<int>(fd);
    }
    return child;
}
