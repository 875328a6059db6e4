// Planted: a device reaches the session layer.
#include "session/remote_session.h"
