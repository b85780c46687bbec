#include "image/qixScannerModel.h"

#include <cctype>

namespace {

qixScannerModelTable BuildScannerModelTable()
{
  return qixScannerModelTable{
      {"MockupScanner", {"Emulator", "", false, false}},
      {"K21714", {"Ostrel A8", "", false, false}},
      {"K22115", {"Ostrel A8", "", false, false}},
      {"K20711", {"Ostrel A9", "", false, false}},
      {"K20912", {"Ostrel A9", "", false, false}},
      {"K4461", {"Ostrel A10", "", false, false}},
      {"Ostrel", {"Ostrel A10", "", false, false}},
      {"K21013", {"Ostrel A1", "", false, false}},
      {"K22418", {"Ostrel A2", "", false, false}},
      {"K22216", {"Ostrel A3", "", false, false}},
      {"K22317", {"Ostrel A4", "MD", false, true}},
      {"K23519", {"Ostrel A5", "MD", true, true}},
      {"K23620", {"Ostrel A6", "MD", true, true}},
      {"K24721", {"Ostrel A7", "MD", true, true}},
      {"K24721-51MDEU", {"Tessmark A7", "MD", true, true}},
  };
}

}  // namespace

const qixScannerModelTable& GetScannerModelTable()
{
  static const qixScannerModelTable table = BuildScannerModelTable();
  return table;
}

qixScannerModelCode::qixScannerModelCode(const qixString& text)
{
  const std::size_t first = text.find('-');
  m_code = text.substr(0, first);
  if (first != qixString::npos) {
    const std::size_t second = text.find('-', first + 1);
    m_suffix = text.substr(first + 1, second == qixString::npos ? qixString::npos : second - first - 1);
  }
  m_medical = m_suffix.find("MD") != qixString::npos;
}

qixString qixScannerModelCode::GetCode(bool full) const
{
  if (full && !m_suffix.empty())
    return m_code + "-" + m_suffix;
  return m_code;
}

bool qixScannerModelCode::IsKnown() const
{
  if (GetScannerModelTable().count(m_code) != 0)
    return true;
  if (m_code.size() != 6 || m_code[0] != 'K')
    return false;
  for (std::size_t i = 1; i < 6; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(m_code[i])))
      return false;
  }
  return true;
}

qixScannerModelInfo qixScannerModelCode::GetInfo() const
{
  const qixScannerModelTable& table = GetScannerModelTable();
  auto it = table.find(GetCode(true));
  if (it == table.end())
    it = table.find(m_code);
  return it == table.end() ? qixScannerModelInfo{} : it->second;
}

qixString qixScannerModelCode::GetModelName() const
{
  const qixScannerModelInfo info = GetInfo();
  return m_medical ? qixString(info.modelName + info.medicalSuffix) : info.modelName;
}

bool qixScannerModelCode::UsesGamma22() const
{
  if (!IsKnown())
    return false;
  const qixScannerModelInfo info = GetInfo();
  return m_medical ? info.medicalGamma22 : info.gamma22;
}

float qixScannerModelCode::GetDefaultGamma() const
{
  if (!IsKnown())
    return 0.0f;
  return UsesGamma22() ? 2.2f : 1.8f;
}

qixString qixScannerModelCode::GetDisplayName() const
{
  const qixString name = GetModelName();
  return name.empty() ? m_code : qixString(name + " (" + m_code + ")");
}

qixString qixScannerModelCode::GetProfileKey() const
{
  if (!m_medical)
    return m_code;
  const qixScannerModelInfo info = GetScannerModelTable().Get(m_code);
  return info.gamma22 != info.medicalGamma22 ? qixString(m_code + "MD") : m_code;
}
