// Planted: the session layer reaches a front.
#include "app/main_window.h"
