// Outside links go only through the opener; the window never leaves the app.
pageTest(async () => {
  const start = location.href;
  const link = (href, target) => {
    const a = document.createElement('a');
    a.href = href;
    if (target) a.target = target;
    a.textContent = href;
    document.body.appendChild(a);
    return a;
  };
  const click = (el, init = {}) => {
    const e = new MouseEvent('click', Object.assign({ bubbles: true, cancelable: true, composed: true, button: 0 }, init));
    el.dispatchEvent(e);
    return e.defaultPrevented;
  };
  check(click(link('https://evil.test/x', '_blank')), 'a _blank link to an unlisted host is cancelled');
  check(click(link('https://brelvano.example/help', '_blank')), 'a _blank link to the maker is handed to the opener');
  check(click(link('https://wa.me/123'), { ctrlKey: true }), 'a ctrl-click on a chat link is handed to the opener');
  check(click(link('mailto:shop@brelvano.example'), { shiftKey: true }), 'a shift-click on a mailto link is taken over');
  const inner = document.createElement('span');
  link('https://brelvano.example/nested', '_blank').appendChild(inner);
  check(click(inner), 'a click inside a _blank link finds the link');
  check(!click(link('ftp://brelvano.example/x'), { ctrlKey: true }), 'a ctrl-click on another scheme is left to the engine');
  check(!click(link('https://brelvano.example/alt', '_blank'), { altKey: true }), 'a click with Alt is left to the engine');
  check(!click(link('https://brelvano.example/mid', '_blank'), { button: 1 }), 'a middle click is left to the engine');
  await rejects(BrelvanoHost.opener.openUrl('http://brelvano.example/'), 'E_URL_SCOPE', 'the opener refuses plain http');
  await BrelvanoHost.opener.openUrl('https://brelvano.example/update');
  link('https://brelvano.example/plain').click();
  location.href = 'https://evil.test/';
  await waitFor(async () => (await hostCall('test.state')).refused.includes('https://evil.test/'), 'the outside page refused');
  check(location.href === start, 'navigation to an outside page is blocked', location.href);
  check(window.open('https://brelvano.example/w') === null, 'no new window opens');
});
