import { useEffect } from "react";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { Icon } from "../kit/Icon";

export interface CanvasNoticeData {
  id: string | number;
  title: string;
  detail?: string;
}

/** How long a notice stays over the canvas. */
export const CANVAS_NOTICE_MS = 4500;

export function CanvasNotice({
  notice,
  onDismiss,
}: {
  notice: CanvasNoticeData | null | undefined;
  onDismiss: () => void;
}) {
  const { t } = useAppTranslation();
  // A new notice (another id) restarts the timer.
  useEffect(() => {
    if (!notice) return;
    const timer = setTimeout(onDismiss, CANVAS_NOTICE_MS);
    return () => clearTimeout(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [notice?.id, notice]);
  if (!notice) return null;
  // The host centres the notice over the canvas; the stylesheet times its entry and exit.
  return (
    <div className="canvas-notice-host">
      <div role="alert" className="canvas-notice" onClick={onDismiss}>
        <Icon name="info" size={16} />
        <div className="canvas-notice__text">
          <strong>{notice.title}</strong>
          {notice.detail && <div className="canvas-notice__detail">{notice.detail}</div>}
        </div>
        <button type="button" className="canvas-notice__close" aria-label={t("common.close")}>
          ×
        </button>
      </div>
    </div>
  );
}
