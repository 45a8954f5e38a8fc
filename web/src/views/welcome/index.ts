// The welcome view: the tour and how the window finds its first step.
export { WelcomeTour } from "./WelcomeTour";
export { WelcomeView } from "./WelcomeView";
export { findFirstStep } from "./steps";
