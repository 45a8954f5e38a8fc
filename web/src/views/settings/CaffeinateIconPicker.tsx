import monochromeUrl from "../../assets/caffeinate-monochrome.svg";
import goldenChickUrl from "../../assets/caffeinate-golden-chick.svg";
import fullColorUrl from "../../assets/caffeinate-full-color.svg";
import { SettingsRow } from "./SettingsRow";
import type { CaffeinateIconStyle } from "./utilitySettings";

export const CAFFEINATE_STYLES: readonly { value: CaffeinateIconStyle; label: string; picture: string }[] = [
  { value: "monochrome", label: "Monochrome", picture: monochromeUrl },
  { value: "goldenChick", label: "Golden chick", picture: goldenChickUrl },
  { value: "fullColor", label: "Full color", picture: fullColorUrl },
];

function StylePicture({ value, picture }: { value: CaffeinateIconStyle; picture: string }) {
  // The pictures are drawn at twice their shown size for sharp edges.
  return <img className={`caffeinate-picture caffeinate-${value}`} src={picture} alt="" width="18" height="18" />;
}

export interface CaffeinateIconPickerProps {
  value: CaffeinateIconStyle;
  disabled?: boolean;
  onChange: (style: CaffeinateIconStyle) => void;
}

/** The menu-bar icon shown while Caffeinate keeps the computer awake. */
export function CaffeinateIconPicker({ value, disabled = false, onChange }: CaffeinateIconPickerProps) {
  const chosen = CAFFEINATE_STYLES.find((style) => style.value === value) ?? CAFFEINATE_STYLES[0]!;
  return (
    <SettingsRow
      label="Caffeinate"
      icon="caffeinate"
      value={
        <span className="caffeinate-value">
          <StylePicture value={chosen.value} picture={chosen.picture} />
          {chosen.label}
        </span>
      }
    >
      <fieldset className="caffeinate-choices" disabled={disabled}>
        <legend>Menu bar icon when Caffeinate is on</legend>
        {CAFFEINATE_STYLES.map((style) => (
          <label key={style.value} className="caffeinate-choice">
            <input
              type="radio"
              name="caffeinate-icon"
              value={style.value}
              checked={style.value === value}
              disabled={disabled}
              onChange={() => onChange(style.value)}
            />
            <StylePicture value={style.value} picture={style.picture} />
            <span>{style.label}</span>
          </label>
        ))}
      </fieldset>
    </SettingsRow>
  );
}
