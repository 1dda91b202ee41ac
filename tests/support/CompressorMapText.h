// Test helper: a compressor map as the map reader expects its file.
#pragma once

#include <array>
#include <sstream>
#include <string>
#include <vector>

// A compressor map as text: three lines in use, 10000, 20000 and 30000 rpm;
// line k runs from flow 10 (k + 1) to 10 (k + 1) + 19 while its pressure
// ratio falls from 1.5 + 0.5 k by 0.02 a point. Every grid cell holds 60
// unless a test sets it.
struct MapText {
  MapText() {
    for (auto& row : m_grid) row.fill(60);
    for (int k = 0; k < 3; ++k) {
      Line line;
      line.m_speed = 10000.0f * (k + 1);
      for (int i = 0; i < 20; ++i) {
        line.m_flow[i] = 10.0f * (k + 1) + i;
        line.m_ratio[i] = 1.5f + 0.5f * k - 0.02f * i;
      }
      m_lines.push_back(line);
    }
  }

  struct Line {
    float m_speed = -1.0f;
    std::array<float, 20> m_flow{};
    std::array<float, 20> m_ratio{};
  };

  std::string Text() const {
    std::ostringstream out;
    out << m_firstLine << "\n";
    for (const auto& row : m_grid) {
      for (int v : row) out << v << ' ';
      out << '\n';
    }
    for (int k = 0; k < 20; ++k) {
      const Line line = k < static_cast<int>(m_lines.size()) ? m_lines[k] : Line{};
      out << line.m_speed;
      for (int i = 0; i < 20; ++i) out << ' ' << line.m_ratio[i] << ' ' << line.m_flow[i];
      out << '\n';
    }
    return out.str();
  }

  std::string m_firstLine = "MAP";
  std::array<std::array<int, 200>, 100> m_grid;
  std::vector<Line> m_lines;
};
