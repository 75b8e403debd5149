#pragma once
// The base of the suite's error objects: each one can put its text into a string for a report.

#include <exception>
#include <string>

namespace korvane {

class CGenericError : public std::exception {
public:
    ~CGenericError() override;
    virtual void GetText(std::string& text) const = 0;
};

}  // namespace korvane
