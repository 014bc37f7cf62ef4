#pragma once
#include <string>

namespace gustel {

// A message box captioned with the application title. One Qt implementation
// and one test double.
class MessageBox {
public:
    virtual ~MessageBox() = default;
    virtual void show(const std::string& text) = 0;
};

}  // namespace gustel
