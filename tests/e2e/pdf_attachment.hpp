#pragma once
// A page script that writes a small text PDF (one line of text on each page)
// and hands it to the chat composer's "+ PDF" file field, as choosing the
// file in the dialog does.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kova_e2e {

inline std::string attach_pdf_script(const std::string& name, const std::vector<std::string>& pages) {
    return "const pages = " + nlohmann::json(pages).dump() + ";\nconst name = " + nlohmann::json(name).dump() + ";\n" + R"(
const objects = [];
const pageIds = pages.map((_, i) => 4 + i * 2);
objects[1] = '<< /Type /Catalog /Pages 2 0 R >>';
objects[2] = `<< /Type /Pages /Kids [${pageIds.map((id) => `${id} 0 R`).join(' ')}] /Count ${pages.length} >>`;
objects[3] = '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>';
pages.forEach((text, i) => {
  const id = pageIds[i];
  const stream = `BT /F1 18 Tf 60 700 Td (${text}) Tj ET 0.42 0.31 0.63 rg 60 600 400 40 re f`;
  objects[id] = `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents ${id + 1} 0 R >>`;
  objects[id + 1] = `<< /Length ${stream.length} >>\nstream\n${stream}\nendstream`;
});
let out = '%PDF-1.4\n';
const offsets = [];
for (let id = 1; id < objects.length; id++) { offsets[id] = out.length; out += `${id} 0 obj\n${objects[id]}\nendobj\n`; }
const xref = out.length;
out += `xref\n0 ${objects.length}\n0000000000 65535 f \n`;
for (let id = 1; id < objects.length; id++) out += `${String(offsets[id]).padStart(10, '0')} 00000 n \n`;
out += `trailer\n<< /Size ${objects.length} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
const data = new DataTransfer();
data.items.add(new File([out], name, {type: 'application/pdf'}));
const input = document.querySelector('input[aria-label="Attach PDF file"]');
input.files = data.files;
input.dispatchEvent(new Event('change', {bubbles: true}));
)";
}

}  // namespace kova_e2e
