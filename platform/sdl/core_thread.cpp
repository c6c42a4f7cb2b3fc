// core_thread.cpp - thread priority: the best-effort "time-critical" priority the music player's
// thread asks for. Real-time round-robin scheduling when the system grants it (root, rtkit
// limits, CAP_SYS_NICE); otherwise a lower nice value for this thread alone; otherwise nothing.
// Any thread, for itself. Owns nothing; reports nothing (a refusal is normal for a desktop user).
#include "platform/platform.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

void PlatformRaiseThreadPriority()
{
    sched_param param{};
    param.sched_priority = sched_get_priority_max(SCHED_RR);
    if (param.sched_priority > 0 && pthread_setschedparam(pthread_self(), SCHED_RR, &param) == 0)
        return;
    // On Linux a nice value applies to one thread when given that thread's id.
    pid_t tid = (pid_t)syscall(SYS_gettid);
    for (int nice = -20; nice < 0; nice += 5) {
        if (setpriority(PRIO_PROCESS, (id_t)tid, nice) == 0)
            return;
    }
}
