// The schema library, without its compiled fast path: that path probes for
// `new Function`, which the page's policy forbids (and reports as a violation).

import { z } from "zod";

z.config({ jitless: true });

export { z };
