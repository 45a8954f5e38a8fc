/*
 * Runs a builder on a thread with a chosen stack size and turns its result into either a return or
 * a process exit. The outer Result tells whether the thread started, the inner Status how the
 * builder fared.
 */
#include "main/context_thread.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace kova_desktop {
namespace {

struct Job {
    const std::function<Status()>* build;
    Status outcome;
};

void* run_job(void* raw) {
    auto* job = static_cast<Job*>(raw);
    // An exception leaving a thread's start function would end the whole process, so it becomes
    // the job's error.
    try {
        job->outcome = (*job->build)();
    } catch (const std::exception& e) {
        job->outcome = Error(e.what());
    } catch (...) {
        job->outcome = Error("unknown failure");
    }
    return nullptr;
}

}  // namespace

Result<Status> run_on_large_stack(const std::function<Status()>& build, std::size_t stack_bytes) {
    const Error cannot_start("unable to create thread with 8MiB stack");
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return cannot_start;
    Job job{&build, {}};
    pthread_t thread;
    bool started = pthread_attr_setstacksize(&attributes, stack_bytes) == 0 &&
                   pthread_create(&thread, &attributes, &run_job, &job) == 0;
    pthread_attr_destroy(&attributes);
    if (!started) return cannot_start;
    // `job` lives in this frame and the thread writes into it, so the join must come before
    // reading or returning.
    pthread_join(thread, nullptr);
    return job.outcome;
}

void finish_context_thread(const Result<Status>& outcome) {
    if (!outcome) {
        std::fprintf(stderr, "%s\n", outcome.error().message.c_str());
        std::exit(1);
    }
    if (!*outcome) exit_context_failure(outcome->error());
}

void exit_context_failure(const Error& error) {
    std::fprintf(stderr, "The built-in application context failed during its creation: %s\n", error.message.c_str());
    std::exit(101);
}

}  // namespace kova_desktop
