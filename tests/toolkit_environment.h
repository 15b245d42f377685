#pragma once
// The program's toolkit set-up (fonts, locale, Qt's Chinese translations), made before
// the tests of a program that includes this, as start-up makes it before any window.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/startup.h"

namespace lanxiu::test {

class ToolkitEnvironment : public ::testing::Environment {
public:
    void SetUp() override { PrepareToolkit(*qApp); }
};
inline const auto* const kToolkit = ::testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

}  // namespace lanxiu::test
