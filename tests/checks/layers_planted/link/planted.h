// Planted: the cable layer reaches the exchange server.
#include "remote/exchange_server.h"
