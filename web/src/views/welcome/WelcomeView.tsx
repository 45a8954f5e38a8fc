import { useEffect, useState } from "react";
import { findFirstStep, type FirstStep } from "./steps";
import { WelcomeTour } from "./WelcomeTour";

/** The main window's view: finds the first step, then shows the tour. */
export function WelcomeView() {
  const [first, setFirst] = useState<FirstStep | null>(null);
  useEffect(() => {
    let live = true;
    void findFirstStep().then((found) => {
      if (live) setFirst(found);
    });
    return () => {
      live = false;
    };
  }, []);
  if (!first) return null;
  return <WelcomeTour initialStep={first.step} stepChosen={first.chosen} />;
}
