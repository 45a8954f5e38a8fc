import { createRoot } from "react-dom/client";
import "./index.css";
import { showRoute } from "./routing";

// The root is created at once and stays empty until a view renders, so the
// page's own splash shows until then and hides itself by a style rule. Each
// view arrives as its own module: the entry carries none of them.
const container = document.getElementById("root");
if (container) void showRoute(createRoot(container), window.location.search);
