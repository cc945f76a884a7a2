#include "tracking/ARObjectPlacedEvent.h"
