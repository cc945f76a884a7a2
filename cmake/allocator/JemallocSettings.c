/* Freed pages go back to the system at once: a long session that loads and releases many
   experiences keeps its resident size near what it holds (measured: docs/decisions.md). */
const char* malloc_conf = "dirty_decay_ms:0,muzzy_decay_ms:0";
