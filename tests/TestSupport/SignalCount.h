#pragma once

#include <QObject>

#include <memory>

namespace tavrin::test {

// Counts the emissions of one signal from now on.
class SignalCount {
public:
    template <class Sender, class Signal> SignalCount(const Sender* sender, Signal signal)
    {
        QObject::connect(sender, signal, [count = m_count] { ++*count; });
    }
    int count() const { return *m_count; }

private:
    std::shared_ptr<int> m_count = std::make_shared<int>(0);
};

} // namespace tavrin::test
