#pragma once
// qixHistoryStack: an ordered trail of values, oldest first, with a cursor
// on the value the owner currently stands on. Pushing drops every value
// after the cursor first, so a new move after going back forgets the way
// ahead. The trail has no size limit.
//
// The cursor is an index; it equals the size (the end) only while the trail
// is empty. A copy stands its cursor on the same index. A plain value used
// by one thread at a time; allocation failures propagate as std::bad_alloc.
#include <cstddef>
#include <vector>

template <class T>
class qixHistoryStack {
 public:
  qixHistoryStack() = default;
  qixHistoryStack(const qixHistoryStack&) = default;
  qixHistoryStack& operator=(const qixHistoryStack&) = default;
  virtual ~qixHistoryStack() = default;

  bool IsEmpty() const { return m_entries.empty(); }
  std::size_t GetCount() const { return m_entries.size(); }
  const std::vector<T>& GetEntries() const { return m_entries; }

  // The cursor index; GetCount() while empty.
  std::size_t GetCursor() const { return m_cursor; }
  bool IsCursorFirst() const { return !m_entries.empty() && m_cursor == 0; }
  bool IsCursorLast() const { return !m_entries.empty() && m_cursor + 1 == m_entries.size(); }
  // The entry under the cursor; the trail must not be empty.
  const T& Current() const { return m_entries[m_cursor]; }
  T& Current() { return m_entries[m_cursor]; }

  // Moves the cursor one entry; false (and no move) at either end.
  bool MoveBack()
  {
    if (m_entries.empty() || m_cursor == 0)
      return false;
    --m_cursor;
    return true;
  }
  bool MoveForward()
  {
    if (m_entries.empty() || m_cursor + 1 >= m_entries.size())
      return false;
    ++m_cursor;
    return true;
  }

  // Drops the entries after the cursor, appends the value and puts the
  // cursor on it.
  void Push(const T& value)
  {
    if (!m_entries.empty())
      m_entries.resize(m_cursor + 1);
    m_entries.push_back(value);
    m_cursor = m_entries.size() - 1;
  }

  void Clear()
  {
    m_entries.clear();
    m_cursor = 0;
  }

 private:
  std::vector<T> m_entries;
  std::size_t m_cursor = 0;
};
