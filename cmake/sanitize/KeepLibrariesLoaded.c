/* Linked into every executable of the Sanitize build: no library is ever unloaded. Mesa
 * unloads its driver (and the LLVM and ICU it pulled in) when a display is terminated; what
 * those libraries still held then becomes unreachable, and their frames can no longer be
 * named, so LeakSanitizer would report leaks that are none and that no library-name
 * suppression can match. */
int dlclose(void* handle) {
    (void)handle;
    return 0;
}
