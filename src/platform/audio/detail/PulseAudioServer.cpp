/*
 * Probes for a server by running a private main loop on the calling thread until the connection is
 * ready, fails or times out. The caller is blocked meanwhile, for about a second at worst. _error
 * is set on failure and left alone on success.
 */
#include "platform/audio/detail/PulseAudioServer.h"

#include <pulse/pulseaudio.h>

#include <chrono>

namespace audio::detail {

bool PulseAudioServerAnswers(std::string& _error) {
    pa_mainloop* loop = pa_mainloop_new();
    if (!loop) {
        _error = "cannot create a PulseAudio main loop";
        return false;
    }
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "tessel-probe");
    bool ready = false;
    if (!context) _error = "cannot create a PulseAudio context";
    else if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        _error = pa_strerror(pa_context_errno(context));
    else {
        // A steady clock keeps changes to the system time from stretching or cutting the wait.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY) {
                ready = true;
                break;
            }
            // A failed or terminated context does not recover, so the probe stops without waiting
            // for the deadline.
            if (!PA_CONTEXT_IS_GOOD(state)) {
                _error = pa_strerror(pa_context_errno(context));
                break;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                _error = "the server did not answer within 1 s";
                break;
            }
            // One pass of the loop waiting at most 10 ms, so the deadline holds.
            if (pa_mainloop_prepare(loop, 10000) < 0 || pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0) {
                _error = "the PulseAudio main loop failed";
                break;
            }
        }
        pa_context_disconnect(context);
    }
    // The context works through the loop's API, so it is released before the loop is freed. Failed
    // attempts come through here too.
    if (context) pa_context_unref(context);
    pa_mainloop_free(loop);
    return ready;
}

} // namespace audio::detail
