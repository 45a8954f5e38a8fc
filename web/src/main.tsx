import { createRoot } from "react-dom/client";
import { RoutedApp } from "./routing";
import "./index.css";

// The root is created at once and stays empty until a view renders, so the
// page's own splash shows until then and hides itself by a style rule.
const container = document.getElementById("root");
if (container) {
  createRoot(container).render(<RoutedApp search={window.location.search} />);
}
