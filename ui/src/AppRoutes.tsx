import { Navigate, Route, Routes } from 'react-router-dom';
import { MainPage, type MainPageProps } from './pages/MainPage';

export function AppRoutes(props: MainPageProps) {
  return (
    <Routes>
      <Route path="/" element={<Navigate to="/main" replace />} />
      <Route path="/main" element={<MainPage {...props} />} />
      <Route path="*" element={null} />
    </Routes>
  );
}
