// SVG documents written by the tests; the fuzzer's corpus is seeded from the same writers.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace fennorbeck::core::test {

// Sizes carry no unit, so they are CSS pixels, and std::to_string writes them with six decimals
// (100 becomes 100.000000). The body is pasted in unescaped: it has to be well-formed XML already,
// and markup characters meant as text must be escaped by the caller.
inline std::string svg_doc(double w, double h, const std::string& body) {
  return "<svg xmlns='http://www.w3.org/2000/svg' width='" + std::to_string(w) + "' height='" +
         std::to_string(h) + "'>" + body + "</svg>";
}

// A few documents that between them reach every part of the importer. The fuzzer reads bits
// of the first byte as options: a leading tab asks for overlap resolution, a leading newline
// for a text outliner.
inline std::vector<std::pair<std::string, std::string>> svg_seed_documents() {
  // Order matters here: two entries are picked again by index further down, so a new document
  // belongs after the existing ones. The names must stay unique, because the seed test uses them
  // as file names when it writes the documents out.
  std::vector<std::pair<std::string, std::string>> docs = {
      {"shapes", svg_doc(100, 100,
                         "<rect x='5' y='5' width='30' height='20' rx='3'/><circle cx='50' cy='50' "
                         "r='10' fill='red'/><ellipse cx='20' cy='70' rx='8' ry='4'/><line x1='0' "
                         "y1='0' x2='90' y2='90' stroke='blue'/><polyline points='1,1 5,9 9,1' "
                         "fill='none' stroke='#0f0' stroke-linejoin='round'/><polygon "
                         "points='60,60 90,60 75,90'/>")},
      {"paths", svg_doc(200, 200,
                        "<path fill-rule='evenodd' d='M10 50 A40 40 0 1 1 90 50 A40 40 0 1 1 10 50 "
                        "Z M30 50 a20 20 0 1 0 40 0 a20 20 0 1 0 -40 0z'/><path d='M0 0 Q 25 50 "
                        "50 0 T 100 0 C 120 20 140 20 160 0 S 190 -20 200 0 Z' stroke='black' "
                        "stroke-width='3' stroke-linecap='round'/><path d='m1.5.5.5.5h1e1v-2z'/>")},
      {"style", svg_doc(50, 50,
                        "<style><![CDATA[.a{fill:#abc} #b{stroke:red!important} rect{opacity:.5} "
                        "@media print{rect{fill:red}}]]></style><g color='teal' fill='currentColor' "
                        "transform='rotate(10 25 25) skewX(5)'><rect class='a' id='b' width='9' "
                        "height='9' style='fill:hsl(10,50%,50%);stroke-width:2'/><rect x='20' "
                        "width='5' height='5' visibility='hidden'/></g>")},
      {"clip", svg_doc(100, 100,
                       "<defs><clipPath id='c'><circle cx='40' cy='50' r='20'/><circle cx='60' "
                       "cy='50' r='20'/></clipPath><clipPath id='u' clipPathUnits='objectBoundingBox' "
                       "clip-path='url(#c)'><rect width='.5' height='1'/></clipPath></defs><g "
                       "clip-path='url(#c)'><rect width='100' height='100' stroke='red'/></g><rect "
                       "x='10' y='10' width='50' height='50' clip-path='url(#u)'/><svg x='80' y='80' "
                       "width='10' height='10' viewBox='0 0 1 1'><rect width='5' height='5'/></svg>")},
      {"refs", "<!DOCTYPE svg [<!ENTITY c \"#102030\"><!ENTITY ext SYSTEM \"x.dtd\">]>" +
                   svg_doc(60, 60,
                           "<defs><linearGradient id='g'><stop stop-color='&c;'/></linearGradient>"
                           "<radialGradient id='h' href='#g'/><pattern id='p'/><symbol id='s' "
                           "viewBox='0 0 2 2'><rect width='1' height='1' fill='url(#h)'/></symbol>"
                           "<g id='loop'><use href='#loop'/></g></defs><use href='#s' x='5' "
                           "width='20' height='20'/><rect width='5' height='5' fill='url(#p)'/>"
                           "<image href='x.png'/><text x='1' y='9'>&ext;Hi</text><g "
                           "mask='url(#m)'><use href='#loop'/></g>")},
  };
  // Entry 1 is "paths", whose curves and self-contained rings give the overlap step something to
  // work on. The concatenation builds a new string before the vector grows, so reading an element
  // of docs while appending to it is sound.
  docs.emplace_back("overlaps", "\t" + docs[1].second);
  // Entry 4 is "refs", the one with a text element. The extra leading character is plain white
  // space to an XML parser; it is allowed there because none of these documents opens with an XML
  // declaration, which would have to be the very first thing in the file.
  docs.emplace_back("text", "\n" + docs[4].second);
  return docs;
}

}  // namespace fennorbeck::core::test
