#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace tavrin {

// A vector whose copies share one array until one of them is changed, for long lists that are copied far more often
// than changed: an hour of pointer events is some 430,000 of them, and every copy of a project (a document's
// snapshot for the pool, the editor's view of what it last saw) would otherwise copy and later free 14 MB on the
// thread that made it.
//
// Reading goes through const members only, on a changed copy as on a shared one, so that iterating a list never
// copies it. Changing it (push_back, reserve, clear, edit()) first gives this copy an array of its own when another
// copy shares the one it has. Copies may be read and destroyed on different threads at once; one copy is never
// changed on one thread while read on another, as with std::vector.
template <typename T>
class SharedVector {
public:
    using value_type = T;
    using size_type = std::size_t;
    using const_iterator = typename std::vector<T>::const_iterator;
    using iterator = const_iterator;
    using const_reverse_iterator = typename std::vector<T>::const_reverse_iterator;
    using const_reference = const T&;
    using reference = const T&;

    SharedVector() = default;
    SharedVector(std::vector<T> values)
        : m_values(values.empty() ? nullptr : std::make_shared<std::vector<T>>(std::move(values)))
    {
    }
    SharedVector(std::initializer_list<T> values)
        : SharedVector(std::vector<T>(values))
    {
    }

    const std::vector<T>& vector() const { return m_values ? *m_values : none(); }
    operator const std::vector<T>&() const { return vector(); }

    size_type size() const { return m_values ? m_values->size() : 0; }
    bool empty() const { return size() == 0; }
    const_iterator begin() const { return vector().begin(); }
    const_iterator end() const { return vector().end(); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    const_reverse_iterator rbegin() const { return vector().rbegin(); }
    const_reverse_iterator rend() const { return vector().rend(); }
    const T& operator[](size_type i) const { return (*m_values)[i]; }
    const T& at(size_type i) const { return vector().at(i); }
    const T& front() const { return m_values->front(); }
    const T& back() const { return m_values->back(); }
    const T* data() const { return vector().data(); }

    // This copy's own array, for changes in place.
    std::vector<T>& edit()
    {
        if (!m_values)
            m_values = std::make_shared<std::vector<T>>();
        else if (m_values.use_count() > 1)
            m_values = std::make_shared<std::vector<T>>(*m_values);
        return *m_values;
    }
    void push_back(const T& value) { edit().push_back(value); }
    void push_back(T&& value) { edit().push_back(std::move(value)); }
    template <typename... Arguments>
    T& emplace_back(Arguments&&... arguments)
    {
        return edit().emplace_back(std::forward<Arguments>(arguments)...);
    }
    void reserve(size_type capacity) { edit().reserve(capacity); }
    void clear() { m_values.reset(); }

    // True at once when both share one array.
    friend bool operator==(const SharedVector& a, const SharedVector& b)
    {
        return a.m_values == b.m_values || a.vector() == b.vector();
    }

private:
    static const std::vector<T>& none()
    {
        static const std::vector<T> none;
        return none;
    }

    std::shared_ptr<std::vector<T>> m_values;
};

} // namespace tavrin
