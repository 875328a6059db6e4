// Planted: the core reaches a device.
#include "link/byte_link.h"
