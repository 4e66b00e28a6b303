// The pane's own confirmation dialog (a modal <dialog>), so that a question
// looks like the rest of the pane and never blocks the page's script.

export function confirmInPane({ title, text, ok }) {
  const dialog = document.getElementById('confirm');
  const back = document.activeElement;
  dialog.querySelector('#confirm-title').textContent = title;
  dialog.querySelector('#confirm-text').textContent = text;
  const okButton = dialog.querySelector('#confirm-ok');
  okButton.textContent = ok;
  dialog.returnValue = '';
  return new Promise((resolve) => {
    dialog.addEventListener('close', () => {
      if (back && back.isConnected) back.focus({ preventScroll: true });
      resolve(dialog.returnValue === 'ok');
    }, { once: true });
    dialog.showModal();
    // The safe answer has the focus, so Enter alone never destroys anything.
    dialog.querySelector('#confirm-cancel').focus();
  });
}
