// Planted: one front reaches another.
#include "cli/args.h"
