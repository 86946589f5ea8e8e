#pragma once

#include "platform/NetClient.h"

struct TSettings;

// The network settings of this run: time-outs and the extra trusted certificate.
NetConfig netConfig(const TSettings &s);
