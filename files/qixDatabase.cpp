#include "files/qixDatabase.h"

#include "foundation/qixException.h"

qixDBParameter::qixDBParameter() : m_guid(true) {}

qixDBParameter::qixDBParameter(const qixVariant& value) : m_value(value), m_guid(true) {}

void qixDBParameter::SetValue(const qixVariant& value)
{
  m_kind = KindVariant;
  m_value = value;
}

void qixDBParameter::SetGuid(const qixGuid& guid)
{
  m_kind = KindGuid;
  m_guid = guid;
}

void qixDBParameter::SetBytes(const std::array<std::uint8_t, 16>& bytes)
{
  m_kind = KindBytes16;
  m_bytes = bytes;
}

qixVariant qixDBProcedureCall::GetValue(const qixString& parameterName) const
{
  const auto it = parameters.find(parameterName);
  return it == parameters.end() ? qixVariant() : it->second.GetValue();
}

void SetProcedureParameter(qixDBProcedureCall& call, const qixString& name, const qixVariant& value)
{
  if (value.IsNull())
    return;
  call.parameters.insert_or_assign(name, qixDBParameter(value));
}

qixVariant qixDBRecord::GetCell(const qixString& name) const
{
  const int column = m_owner ? m_owner->FindColumn(name) : -1;
  if (column < 0)
    throw qixDatabaseException(8, FormatString("qixDBRecord::GetCell(%s)", name.c_str()));
  const std::int32_t index = m_owner->GetColumns()[static_cast<std::size_t>(column)].index;
  if (index < 0 || static_cast<std::size_t>(index) >= m_cells.size())
    return qixVariant();
  return m_cells[static_cast<std::size_t>(index)];
}

qixDBRecordSet::qixDBRecordSet(const qixDBRecordSet& other)
    : m_columns(other.m_columns), m_columnByName(other.m_columnByName), m_rows(other.m_rows)
{
  Adopt();
}

qixDBRecordSet::qixDBRecordSet(qixDBRecordSet&& other) noexcept
    : m_columns(std::move(other.m_columns)),
      m_columnByName(std::move(other.m_columnByName)),
      m_rows(std::move(other.m_rows))
{
  Adopt();
}

qixDBRecordSet& qixDBRecordSet::operator=(const qixDBRecordSet& other)
{
  if (this != &other) {
    m_columns = other.m_columns;
    m_columnByName = other.m_columnByName;
    m_rows = other.m_rows;
    Adopt();
  }
  return *this;
}

qixDBRecordSet& qixDBRecordSet::operator=(qixDBRecordSet&& other) noexcept
{
  if (this != &other) {
    m_columns = std::move(other.m_columns);
    m_columnByName = std::move(other.m_columnByName);
    m_rows = std::move(other.m_rows);
    Adopt();
  }
  return *this;
}

void qixDBRecordSet::Adopt()
{
  for (qixDBRecord& row : m_rows)
    row.m_owner = this;
}

int qixDBRecordSet::FindColumn(const qixString& name) const
{
  const auto it = m_columnByName.find(name);
  return it == m_columnByName.end() ? -1 : it->second;
}

qixDBColumn& qixDBRecordSet::AddColumn(const qixString& name)
{
  const int found = FindColumn(name);
  if (found >= 0)
    return m_columns[static_cast<std::size_t>(found)];
  m_columns.push_back(qixDBColumn{name, 0, 0});
  m_columnByName[name] = static_cast<int>(m_columns.size() - 1);
  return m_columns.back();
}

qixDBRecord& qixDBRecordSet::AddRow()
{
  return m_rows.emplace_back(this);
}
