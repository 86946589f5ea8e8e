#pragma once

#include "platform/NetClient.h"

#include <QString>

// A self-signed certificate for "localhost" and 127.0.0.1, made with openssl once per test
// program and removed at its end. Clients trust it only through their CA-file setting.
struct TestCert
{
    QString certFile;
    QString keyFile;
};

// Empty paths when openssl failed; `error` then says why.
const TestCert &testCert(QString *error = nullptr);

// Network settings for the loopback peers: they trust the test certificate, with time-outs
// short enough for a test and long enough for a loaded machine.
NetConfig trustingTestCert();
