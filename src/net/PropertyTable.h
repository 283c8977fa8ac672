// PropertyTable.h -- room and player properties; the table itself lives with the wire codec.
#pragma once

#include "net/wire/PropertyTable.h"
