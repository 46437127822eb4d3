// A system object (a descriptor, a handle) held by one owner and given back when the
// owner goes. `Traits` says which value is none and how one is given back.
#pragma once

template <typename Traits>
class UniqueOwner {
public:
    using Value = typename Traits::Value;

    UniqueOwner() = default;
    explicit UniqueOwner(Value value) : m_value(value) {}
    ~UniqueOwner() { reset(); }
    UniqueOwner(UniqueOwner&& other) noexcept : m_value(other.release()) {}
    UniqueOwner& operator=(UniqueOwner&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    UniqueOwner(const UniqueOwner&) = delete;
    UniqueOwner& operator=(const UniqueOwner&) = delete;

    Value get() const { return m_value; }
    explicit operator bool() const { return Traits::Valid(m_value); }
    // Gives back the one it holds and takes `value`.
    void reset(Value value = Traits::kNone)
    {
        if (Traits::Valid(m_value))
            Traits::Close(m_value);
        m_value = value;
    }
    // Hands the object over to a new owner (a stdio stream, the C library's descriptor).
    Value release()
    {
        const Value value = m_value;
        m_value = Traits::kNone;
        return value;
    }

private:
    Value m_value = Traits::kNone;
};
