#pragma once
// The outcome of decoding received bytes: the record, or why it was refused. A refused message
// is never applied; the reader drops it (or, on a stream, treats the link as out of step).

#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

namespace korvane {

enum class WireFault {
    TooShort,        // the bytes end before the record does
    WrongLength,     // a fixed-length record of another length, or bytes left over
    UnknownType,     // a type, tag or code the format does not define
    NoLayout,        // a tag whose name is known but whose fields are not defined
    OutOfRange,      // an index, count or code outside what the record allows
    BadLength,       // a length header or count that disagrees with the bytes
};

struct WireError {
    WireFault fault;
    std::string text;
};

const char* wireFaultName(WireFault fault);

template <class T>
class WireResult {
public:
    WireResult(T value) : m_state(std::move(value)) {}
    WireResult(WireError error) : m_state(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(m_state); }
    explicit operator bool() const { return ok(); }

    // Asking a refused result for its value is a fault of the caller.
    const T& value() const& {
        if (!ok()) throw std::logic_error("WireResult: no value (" + error().text + ")");
        return std::get<T>(m_state);
    }
    T& value() & {
        if (!ok()) throw std::logic_error("WireResult: no value (" + error().text + ")");
        return std::get<T>(m_state);
    }
    T&& value() && {
        if (!ok()) throw std::logic_error("WireResult: no value (" + error().text + ")");
        return std::get<T>(std::move(m_state));
    }
    const T* operator->() const { return &value(); }
    const T& operator*() const { return value(); }

    const WireError& error() const {
        static const WireError none{WireFault::UnknownType, "no error"};
        return ok() ? none : std::get<WireError>(m_state);
    }

private:
    std::variant<T, WireError> m_state;
};

inline const char* wireFaultName(WireFault fault) {
    switch (fault) {
        case WireFault::TooShort: return "too short";
        case WireFault::WrongLength: return "wrong length";
        case WireFault::UnknownType: return "unknown type";
        case WireFault::NoLayout: return "no layout";
        case WireFault::OutOfRange: return "out of range";
        case WireFault::BadLength: return "bad length";
    }
    return "?";
}

}  // namespace korvane
